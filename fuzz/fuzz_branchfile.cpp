// The branch settings file through the upload and back: every line of more than three
// characters returns byte for byte, and no percent code in a reply can break a line.
#include "app/BranchFileTransfer.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Cp1252.h"

#include <QStringList>

namespace {

QList<QByteArray> iniLines(const QByteArray &text)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        lines.append(text.sliced(start, end - start));
        start = end + 1;
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);

    // As a reply of the server: decoding never crashes and never yields a line break that
    // was not a separator of the reply.
    const QByteArray file = branchfile::branchFileFromReply(input);
    const auto lineBreaks = [](const QByteArray &text) {
        return text.count('\r') + text.count('\n');
    };
    fuzz::require(lineBreaks(file) == lineBreaks(input) + 2 * input.count(',') + 2 &&
                      file.endsWith("\r\n"),
                  "no line break out of a percent code", input);
    branchfile::iniFileProblem(file, {QStringLiteral("settings"), QStringLiteral("clients")});

    // As a local file: what goes up comes back.
    QList<QByteArray> kept;
    for (const QByteArray &line : iniLines(input)) {
        // The upload reads the file through the code page; bytes without a character in it
        // cannot travel, as anywhere else in the station.
        if (line.size() <= 3)
            continue;
        // Control characters stay percent codes on the way back, so that none can break a
        // line; a settings value never holds one.
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                return 0;
        }
        if (platform::toCp1252(platform::fromCp1252(line)) != line)
            return 0;
        kept.append(line);
    }
    const QByteArray up = branchfile::uploadLines(input);
    if (kept.isEmpty()) {
        fuzz::require(up.isEmpty(), "nothing to upload", input);
        return 0;
    }
    fuzz::require(up.startsWith(';') && !up.contains('\r') && !up.contains('\n') &&
                      !up.contains(' ') && up.count(',') == kept.size() - 1,
                  "upload framing", up);
    QByteArray back = branchfile::branchFileFromReply(up.mid(1));
    back.chop(2);
    const QList<QByteArray> lines = back.split('\r');
    QList<QByteArray> returned;
    for (qsizetype i = 0; i < lines.size(); i += 2)
        returned.append(lines[i]);
    fuzz::require(returned == kept, "lines come back", up);
    return 0;
}
