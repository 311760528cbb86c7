#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Reads a printed PDF back with poppler's pdftotext.
namespace pdftext {

struct Word {
    int page;   // from 1
    QRectF box; // millimetres from the paper's top left corner
    QString text;
};

struct Document {
    QList<QSizeF> pages; // millimetres
    QList<Word> words;
    QStringList layoutPages; // the text of each page as `pdftotext -layout` sets it
};

// False with the error when the tool is missing or fails.
bool read(const QString &pdfFile, Document *document, QString *error);

// The text without any white space, to compare texts whatever their line breaks.
QString withoutSpaces(const QString &text);
// The non-empty lines with their runs of white space made single.
QStringList simplifiedLines(const QStringList &lines);

} // namespace pdftext
