/*
 * Turns the command line into an Options value or one translated error message. parseOptions walks
 * the arguments once, finds each name in the tables for flags, lists and numbers or among a few
 * names handled by hand, and has setValue convert and store what follows it. Rules that involve
 * several options are checked by settleFaults and settleLine only after the walk, because options
 * may come in any order. The first problem ends the parse, and the options gathered so far are
 * then not handed out.
 */
#include "options.h"

#include "frames.h"
#include "line_up.h"

#include <QCoreApplication>

#include <charconv>
#include <functional>
#include <map>
#include <set>

namespace co2sim {

namespace {

constexpr std::uint8_t kIllegalDataAddress = 2; // what --exception-address answers by default

QString text(std::string_view view)
{
    // The size is passed along because a view into an argument, such as the name in "--port=3",
    // need not end in a null byte.
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// A plain decimal number within [low, high]: no sign, no blanks, nothing after it.
std::optional<unsigned> number(std::string_view text, unsigned low, unsigned high)
{
    unsigned value = 0;
    // from_chars takes no leading blank or plus sign, and no minus for an unsigned type. It
    // reports a number too large for unsigned as an error instead of wrapping it, and `end` shows
    // where it stopped, so "12x" fails the comparison below.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// One row of the number table: the inclusive range, and how to store the value. setValue checks
// the range before it calls `set`, which is what lets the setters cast to narrower types without
// losing bits. A row whose `high` exceeds its field's type would break that.
struct Numeric
{
    unsigned low;
    unsigned high;
    std::function<void(Options &, unsigned)> set;
};

const std::map<std::string_view, Numeric> &numericOptions()
{
    // Built at the first call and kept. The keys are views of string literals, which last as long
    // as the program.
    static const std::map<std::string_view, Numeric> table{
        {"--port", {1, 255, [](Options &o, unsigned v) { o.port = int(v); }}},
        {"--ppm", {0, 65535, [](Options &o, unsigned v) { o.ppm = std::uint16_t(v); }}},
        {"--fixed-ppm",
         {0, 65535,
          [](Options &o, unsigned v) {
              // Shares its field with --ppm, so the later of the two on the line sets the value,
              // while fixedPpm stays set once given.
              o.ppm = std::uint16_t(v);
              o.fixedPpm = true;
          }}},
        {"--start-ppm",
         {0, 65535,
          [](Options &o, unsigned v) {
              o.startPpm = std::uint16_t(v);
              // Gives --start-ppm an effect on its own. A count set earlier by --start-readings 5
              // is kept, and one that comes later replaces the 1.
              if (o.startReadings == 0)
                  o.startReadings = 1;
          }}},
        {"--start-readings", {0, 1000000, [](Options &o, unsigned v) { o.startReadings = v; }}},
        {"--upload-ms", {0, 3600000, [](Options &o, unsigned v) { o.uploadMs = v; }}},
        {"--corrupt-every", {0, 1000000, [](Options &o, unsigned v) { o.corruptEvery = v; }}},
        {"--delay-ms", {0, 60000, [](Options &o, unsigned v) { o.delayMs = v; }}},
        {"--exception", {1, 255, [](Options &o, unsigned v) { o.exception = std::uint8_t(v); }}},
        {"--reply-address",
         {1, kHighestAddress, [](Options &o, unsigned v) { o.replyAddress = std::uint8_t(v); }}},
        {"--baud", {50, 4000000, [](Options &o, unsigned v) { o.baud = v; }}},
    };
    return table;
}

// The options that take a list of addresses, and the faults among them, which name sensors
// that --address puts on the line.
const std::map<std::string_view, AddressSet Options::*> &listOptions()
{
    // Member pointers let setValue store a list and settleFaults check them all without naming
    // each field. --address is in the table too; the check in settleFaults holds for it trivially,
    // as it is compared with itself.
    static const std::map<std::string_view, AddressSet Options::*> table{
        {"--address", &Options::addresses},
        {"--mute-address", &Options::mutedAddresses},
        {"--exception-address", &Options::exceptionAddresses},
        {"--spoil-address", &Options::spoilAddresses},
        {"--twin-address", &Options::twinAddresses},
    };
    return table;
}

const std::map<std::string_view, bool Options::*> &flagOptions()
{
    // argumentAt also uses this table to tell which names must not take the next argument as their
    // value.
    static const std::map<std::string_view, bool Options::*> table{
        {"--mute", &Options::mute},   {"--paced", &Options::paced},
        {"--quiet", &Options::quiet}, {"--modbus-tcp", &Options::modbusTcp},
        {"--help", &Options::help},   {"-h", &Options::help},
    };
    return table;
}

// A name and its value: "--name value" or "--name=value"; a flag has none.
struct Argument
{
    std::string_view name;
    std::optional<std::string_view> value;
};

// The argument at `i`, and `i` moved on to its value when that is the next argument.
Argument argumentAt(std::span<const std::string_view> args, std::size_t &i)
{
    // The caller's loop still adds its own step to `i`, so on return `i` must stand on the last
    // argument used, not after it.
    Argument a{args[i], std::nullopt};
    if (const auto equals = a.name.find('='); equals != std::string_view::npos) {
        // The value is cut out before the name is shortened, since both come from the same view.
        // The split is at the first equals sign: "--dir=a=b" gives the name "--dir" and the value
        // "a=b".
        a.value = a.name.substr(equals + 1);
        a.name = a.name.substr(0, equals);
    } else if (!flagOptions().contains(a.name) && i + 1 < args.size()) {
        // The next argument is taken whatever it looks like, so "--dir --quiet" names a folder
        // "--quiet". An unknown name takes one as well; parseOptions then rejects the name.
        a.value = args[++i];
    }
    return a;
}

// --language, known also when the line is wrong elsewhere, so that what is wrong can be said in
// it.
std::optional<Language> languageIn(std::span<const std::string_view> args)
{
    std::optional<Language> language;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Stepping with argumentAt, as parseOptions does, keeps the two in agreement on what is a
        // name and what is a value. In "--dir --language" the second word is a folder. When
        // --language is repeated, the last one with a value counts.
        const Argument a = argumentAt(args, i);
        if (a.name == "--language" && a.value)
            language = languageNamed(text(*a.value));
    }
    return language;
}

// Stores one value, or returns the message that says why it cannot. The name must be a known one
// that takes a value, which parseOptions has checked: the last branch looks it up with at(), which
// throws for a name not in the table.
std::optional<std::string> setValue(Options &options, std::string_view name, std::string_view value)
{
    if (name == "--dir") {
        // Reached by "--dir=" or an empty argument, which count as a value given.
        if (value.empty())
            return QCoreApplication::translate("Co2sim", "--dir 需要一个文件夹").toStdString();
        options.dir = std::string(value);
    } else if (name == "--tcp-listen") {
        // A failed parse leaves `listen` empty, which does no harm because parseOptions drops
        // these options on an error.
        options.listen = parseListenAddress(value);
        if (!options.listen)
            return QCoreApplication::translate(
                       "Co2sim",
                       "--tcp-listen 应为 [地址:]端口，端口 0 到 65535，IPv6 地址加方括号，"
                       "如 4001、127.0.0.1:4001 或 [::1]:4001，不是 \"%1\"")
                .arg(text(value))
                .toStdString();
    } else if (name == "--language") {
        // Only checked here, not stored: languageIn has already read the choice into
        // ParsedOptions.
        if (const QString problem = languageProblem(text(value)); !problem.isEmpty())
            return problem.toStdString();
    } else if (listOptions().contains(name)) {
        const auto list = parseAddressList(value);
        if (!list)
            return QCoreApplication::translate(
                       "Co2sim", "%1 应为 1 到 %2 的地址，如 1,2,5、1-10 或 1-3,7，不是 \"%3\"")
                .arg(text(name))
                .arg(kHighestAddress)
                .arg(text(value))
                .toStdString();
        // The new list replaces the old one, including the default address 1. "--address 1
        // --address 2" leaves only sensor 2.
        options.*listOptions().at(name) = *list;
    } else {
        const Numeric &numeric = numericOptions().at(name);
        // The limits come from the same row as those in the message, so the two cannot drift
        // apart.
        const auto parsed = number(value, numeric.low, numeric.high);
        if (!parsed)
            return QCoreApplication::translate("Co2sim", "%1 应为 %2 到 %3 的整数，不是 \"%4\"")
                .arg(text(name))
                .arg(numeric.low)
                .arg(numeric.high)
                .arg(text(value))
                .toStdString();
        numeric.set(options, *parsed);
    }
    return std::nullopt;
}

// A fault must name a sensor on the line; the exception for a list alone is "illegal address".
std::optional<std::string> settleFaults(Options &options)
{
    // Needs the final address list, so it runs after the walk: "--mute-address 3 --address 1-3" is
    // fine, while "--mute-address 3" alone fails against the default address 1. The map is sorted,
    // so with several wrong lists the first option by name is reported, not the first typed.
    for (const auto &[name, member] : listOptions()) {
        for (std::uint8_t address : options.*member)
            if (!options.addresses.contains(address))
                return QCoreApplication::translate(
                           "Co2sim", "%1: 地址 %2 上没有传感器（传感器用 --address 放到线上）")
                    .arg(text(name))
                    .arg(address)
                    .toStdString();
    }
    // 0 can only mean that --exception was not given, since its range starts at 1. A code given
    // explicitly is kept.
    if (!options.exceptionAddresses.empty() && options.exception == 0)
        options.exception = kIllegalDataAddress;
    return std::nullopt;
}

// The line is either a COMn link or a TCP port, and Modbus TCP has no frames sent unasked.
std::optional<std::string> settleLine(const Options &options,
                                      const std::set<std::string_view> &given)
{
    if (options.modbusTcp && !options.listen)
        return QCoreApplication::translate("Co2sim", "--modbus-tcp 需要 --tcp-listen")
            .toStdString();
    // `given` is needed because both options have defaults: a port of 1 in the options does not
    // tell whether "--port 1" was typed.
    for (const char *linkOption : {"--dir", "--port"})
        if (options.listen && given.contains(linkOption))
            return QCoreApplication::translate(
                       "Co2sim", "%1 用于 COMn 链接，而 --tcp-listen 在网络上提供线路: 二者取一")
                .arg(QLatin1String(linkOption))
                .toStdString();
    // An explicit "--upload-ms 0" passes, as it asks for no frames.
    if (options.modbusTcp && options.uploadMs > 0)
        return QCoreApplication::translate("Co2sim", "--upload-ms: Modbus TCP 没有主动发送的帧")
            .toStdString();
    return std::nullopt;
}

} // namespace

std::optional<AddressSet> parseAddressList(std::string_view text)
{
    // A set, so repeats and overlaps merge: "1-3,2" gives 1, 2 and 3.
    AddressSet addresses;
    for (;;) {
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos, and the item is all that remains.
        const std::string_view item = text.substr(0, comma);
        const std::size_t dash = item.find('-');
        const auto first = number(item.substr(0, dash), 1, kHighestAddress);
        // A single address is a range of one, so "5" runs from 5 to 5. In "1-2-3" the part after
        // the first dash is "2-3", which number() refuses.
        const auto last = dash == std::string_view::npos
                              ? first
                              : number(item.substr(dash + 1), 1, kHighestAddress);
        // An empty item fails too, because number() refuses empty text. That rules out an empty
        // list, "1,,2" and a trailing comma as in "1,". "3-1" fails on the order of its ends.
        if (!first || !last || *last < *first)
            return std::nullopt;
        for (unsigned address = *first; address <= *last; ++address)
            addresses.insert(std::uint8_t(address));
        if (comma == std::string_view::npos)
            return addresses;
        text.remove_prefix(comma + 1);
    }
}

std::optional<ListenAddress> parseListenAddress(std::string_view text)
{
    // The host keeps its loopback default when the text is only a port, as in "4001".
    ListenAddress address;
    std::string_view port = text;
    if (text.starts_with('[')) {
        // Looking for the bracket and colon together makes the port compulsory. In "[::1]:4001"
        // they are found at 4, so the host is the 3 characters from 1 and the port starts at 6. A
        // position of 1 means empty brackets.
        const std::size_t close = text.find("]:");
        if (close == std::string_view::npos || close == 1)
            return std::nullopt;
        address.host = std::string(text.substr(1, close - 1));
        port = text.substr(close + 2);
    } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        // Splitting at the last colon leaves any others in the host, where they are refused:
        // "::1:4001" gives the host "::1".
        const std::string_view host = text.substr(0, colon);
        if (host.empty() || host.find_first_of(":[]") != std::string_view::npos)
            return std::nullopt; // an IPv6 address without brackets is ambiguous
        address.host = std::string(host);
        port = text.substr(colon + 1);
    }
    // An empty port, as in "localhost:", is refused here, since number() takes no empty text.
    const auto portNumber = number(port, 0, 65535);
    if (!portNumber)
        return std::nullopt;
    address.port = std::uint16_t(*portNumber);
    return address;
}

ParsedOptions parseOptions(std::span<const std::string_view> args)
{
    ParsedOptions parsed;
    // Done first so that every return below carries the language, the failures included.
    parsed.language = languageIn(args);
    const auto failure = [&parsed](const QString &message) {
        parsed.error = message.toStdString();
        return parsed;
    };
    Options options;
    // Holds views into the caller's arguments, and is used only during this call.
    std::set<std::string_view> given;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Must be read before argumentAt, which may move `i` on to the value.
        const bool valueJoined = args[i].find('=') != std::string_view::npos;
        const Argument a = argumentAt(args, i);
        given.insert(a.name);
        if (flagOptions().contains(a.name)) {
            // A flag is on when present, so "--quiet=1" is an error rather than a value silently
            // ignored.
            if (valueJoined)
                return failure(
                    QCoreApplication::translate("Co2sim", "选项 %1 不带值").arg(text(a.name)));
            options.*flagOptions().at(a.name) = true;
            continue;
        }
        // Comes before the test for a missing value, so that a mistyped name at the end of the
        // line is called unknown. It also keeps unknown names from reaching setValue. An option
        // handled there by name has to be listed here as well.
        if (a.name != "--dir" && a.name != "--language" && a.name != "--tcp-listen" &&
            !numericOptions().contains(a.name) && !listOptions().contains(a.name))
            return failure(
                QCoreApplication::translate("Co2sim", "未知选项 \"%1\"").arg(text(a.name)));
        // Happens when the name is the last argument and has no equals sign. "--port=" does have a
        // value, an empty one, which setValue rejects.
        if (!a.value)
            return failure(
                QCoreApplication::translate("Co2sim", "选项 %1 缺少值").arg(text(a.name)));
        if (auto error = setValue(options, a.name, *a.value)) {
            parsed.error = std::move(*error);
            return parsed;
        }
    }
    if (auto error = settleFaults(options)) {
        parsed.error = std::move(*error);
        return parsed;
    }
    if (auto error = settleLine(options, given)) {
        parsed.error = std::move(*error);
        return parsed;
    }
    // Set only here, so a caller can tell success by whether `options` holds anything.
    parsed.options = options;
    return parsed;
}

std::string usage()
{
    // Translated at each call, so the language has to be in use before. The twin distance is
    // filled in from its constant, but the other ranges and defaults are written out in the text
    // and must be changed along with the tables above and the defaults in Options.
    return QCoreApplication::translate(
               "Co2sim",
               "用法: co2sim [选项]\n"
               "在虚拟串口线上模拟一个 Modbus RTU 从站 CO2 传感器，或像 RS-485 "
               "线路那样共用一条线的\n"
               "多个传感器。线路以链接 DIR/COMn 发布，DIR 中的 co2panel 把它作为端口 n 打开；\n"
               "或用 --tcp-listen 在网络上提供，如同以太网串口服务器。第一行输出线路在哪里:\n"
               "\"co2sim: COMn -> 设备\"，或 \"co2sim: rtuovertcp://地址:端口\"（--modbus-tcp 时\n"
               "为 tcp://）。\n"
               "\n"
               "  --dir DIR            COMn 链接所在的文件夹（默认 .）\n"
               "  --port N             COMn 的 n，1-255（默认 1）\n"
               "  --address LIST       LIST 的每个地址上一个传感器（默认 1）；LIST 由地址 1-247 "
               "和\n"
               "                       范围组成，如 5、1-3 或 1,2,7-9\n"
               "  --ppm V              浓度在 V ppm 附近缓慢变化（默认 600），每个传感器各自变化\n"
               "  --fixed-ppm V        浓度固定为 V ppm\n"
               "  --start-ppm V        每个传感器的头几次读取（见 --start-readings，默认 1 次）\n"
               "                       读到 V，如预热中的传感器读到 65535\n"
               "  --start-readings N   --start-ppm 的次数\n"
               "  --upload-ms N        每 N 毫秒主动发送一个读数帧（0: 不发送）；多个传感器轮流\n"
               "                       发送，每个传感器每 N 毫秒发送一个\n"
               "  --corrupt-every N    每个传感器发送的帧中每第 N 个 CRC 错误（0: 从不）\n"
               "  --delay-ms N         晚 N 毫秒应答\n"
               "  --exception C        对每个请求以异常码 C（1-255）应答\n"
               "  --reply-address A    以地址 A（1-247）而不是自己的地址发送应答\n"
               "  --mute               不应答\n"
               "  --paced              按波特率的速度发送（每字节 10 位），每个应答在 3.5 "
               "个字符的\n"
               "                       静默之后\n"
               "  --baud B             --paced 的波特率（默认 9600）\n"
               "  --quiet              不输出通信内容\n"
               "  --tcp-listen [ADDR:]PORT\n"
               "                       不用 COMn 链接，而在 TCP 端口上提供线路，如同透明模式的\n"
               "                       串口服务器: 连接上的字节就是线上的字节（RTU 帧，带 CRC），\n"
               "                       每个故障选项照样有效。ADDR 为 IPv4 地址、方括号中的 IPv6\n"
               "                       地址或主机名，默认 127.0.0.1；PORT 为 0 时选一个空闲端口。\n"
               "                       一次服务一个客户端: 其间另来的连接立即关闭；客户端断开时\n"
               "                       丢弃它未发完的请求，等待下一个\n"
               "  --modbus-tcp         与 --tcp-listen 一起: 用 Modbus TCP 帧（MBAP 头: "
               "事务标识、\n"
               "                       协议标识 0、长度、单元标识 = 传感器地址；无 "
               "CRC）。协议标识\n"
               "                       不是 0 或长度不在 1-254 的帧使连接关闭。没有 CRC 可以弄错:\n"
               "                       CRC 本会错的应答（--spoil-address、--corrupt-every、\n"
               "                       --twin-address 的冲突）改以错误的事务标识发送\n"
               "  --language zh|en     消息的语言: zh (中文) 或 en (英文)；默认按系统的语言设置\n"
               "  --help               本说明\n"
               "\n"
               "单个传感器的故障（每个 LIST 指 --address 中的传感器）:\n"
               "  --mute-address LIST      这些传感器从不应答（仍执行请求）\n"
               "  --exception-address LIST 只有这些传感器对每个请求以异常应答，异常码为\n"
               "                           --exception 的值（默认 2）\n"
               "  --spoil-address LIST     这些传感器发送的每个帧 CRC 都错误\n"
               "  --twin-address LIST      这些地址上各有第二个传感器，读数相差 %1 ppm；\n"
               "                           两者同时应答，互相干扰\n"
               "\n"
               "每个传感器都应答读地址请求（0x25，发往地址 250），所以线上有多个传感器时应答互相\n"
               "冲突；广播写（地址 0）由所有传感器执行，没有传感器应答。\n"
               "\n"
               "每个请求输出为 \"<- \" 和十六进制字节，每个应答或主动上传为 \"-> "
               "\"（几个传感器同时\n"
               "发送而冲突时以 \"  (N 个传感器同时发送)\" 结尾），不是请求的字节为 \"?? \"。\n"
               "--tcp-listen 时，客户端的连接和断开输出为 \"-- \" 行（--quiet 时也输出）。\n"
               "SIGINT 或 SIGTERM 结束程序并删除链接。\n")
        .arg(kTwinPpmApart)
        .toStdString();
}

} // namespace co2sim
