#pragma once

#include "printing/PrintSurface.h"

#include <QList>
#include <QStringList>

// A page of fixed measures: every character is charWidth wide (times the point size when
// widthFollowsFont), every line lineHeight tall.
class RecordingSurface : public printing::PrintSurface {
public:
    struct Drawn {
        int page;
        double x;
        double y;
        QString text;
        double pointSize;
    };

    RecordingSurface(double pageWidth, double pageHeight);

    double scaleWidth() const override { return m_pageWidth; }
    double scaleHeight() const override { return m_pageHeight; }
    double textWidth(const QString &text) const override;
    double textHeight(const QString &) const override { return lineHeight; }
    void setFont(const QString &family, double pointSize) override;
    void drawText(double x, double y, const QString &text) override;
    void drawImage(const QRectF &target, const QImage &image) override;

    // "page:x,y:text" for each drawn line.
    QStringList log() const;

    double charWidth = 1;
    bool widthFollowsFont = false;
    double lineHeight = 1;
    int page = 1;
    QString fontFamily;
    double pointSize = 0;
    QList<Drawn> drawn;
    QList<QRectF> images;

protected:
    bool startNextPage() override;

private:
    double m_pageWidth;
    double m_pageHeight;
};
