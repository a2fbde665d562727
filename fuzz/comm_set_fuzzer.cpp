// Any file content as comm.set: parsing must not fail badly, and what it reads must survive
// being written back and read again.

#include "fuzz_check.h"
#include "protocol/comm_settings_file.h"

#include <cstddef>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto settings = parseCommSet(content);
    if (!settings)
        return 0;

    const QByteArray line = formatCommSet(*settings);
    require(line.endsWith("\r\n") && line.count(',') == 1, "one line: port, comma, rate, CR LF");
    const auto again = parseCommSet(line);
    require(again && again->port == settings->port && again->rate == settings->rate,
            "what is written reads back the same");
    return 0;
}
