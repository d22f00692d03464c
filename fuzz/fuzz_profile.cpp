// Settings files as found on disk (any bytes, any encoding) through the reader.
#include "ConfigFiles.h"
#include "ProfileFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ProfileFile file(QStringLiteral("/nonexistent/fuzz.ini"));
    file.loadBytes(QByteArrayView(data, qsizetype(size)));
    (void)readServerSettings(file);
    (void)readLoginSettings(file);
    (void)readTradeParams(file);
    (void)readUserSettings(file);
    (void)readRoomFonts(file, 1001);
    for (const QString &section : file.sections())
        (void)file.readString(section, u"Name");
    return 0;
}
