<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AppendFile</name>
    <message>
        <source>文件已被换成另一个文件</source>
        <translation>the file was replaced by another one</translation>
    </message>
    <message>
        <source>文件所在的文件夹已被删除</source>
        <translation>the folder of the file was deleted</translation>
    </message>
    <message>
        <source>文件已被删除</source>
        <translation>the file was deleted</translation>
    </message>
    <message>
        <source>文件已被移走</source>
        <translation>the file was moved away</translation>
    </message>
</context>
<context>
    <name>BusScanDialog</name>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>应答损坏</source>
        <translation>Spoiled</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>Silent</translation>
    </message>
    <message>
        <source>应答 %1 ms</source>
        <translation>Answered in %1 ms</translation>
    </message>
    <message>
        <source>异常码 %1 %2</source>
        <translation>Exception code %1 %2</translation>
    </message>
    <message>
        <source>只收到回答其他请求的帧:%1</source>
        <translation>Only frames answering another request came:%1</translation>
    </message>
    <message>
        <source>CRC 错误或不完整（线路干扰，或两台设备同用此地址）:%1</source>
        <translation>Bad CRC or incomplete (a disturbed line, or two devices at this address):%1</translation>
    </message>
    <message>
        <source>开始扫描</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>设为设备地址</source>
        <translation>Use as device address</translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>把所选行的地址填入&quot;设备地址&quot;和&quot;将地址&quot;</source>
        <translation>Put the address of the selected row into &quot;Device address&quot; and &quot;Change&quot;</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>浓度 (ppm)</source>
        <translation>CO2 (ppm)</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>起始地址</source>
        <translation>From address</translation>
    </message>
    <message>
        <source>结束地址</source>
        <translation>To address</translation>
    </message>
    <message>
        <source>超时</source>
        <translation>Time-out</translation>
    </message>
    <message>
        <source>串口未打开，无法扫描。请先在&quot;串口设置&quot;中选择串口。</source>
        <translation>The port is not open, so nothing can be scanned. Choose a port in &quot;Port settings&quot; first.</translation>
    </message>
    <message>
        <source>起始地址不能大于结束地址。</source>
        <translation>The first address cannot be above the last.</translation>
    </message>
    <message>
        <source>正在扫描地址 %1-%2…</source>
        <translation>Scanning addresses %1-%2…</translation>
    </message>
    <message>
        <source>请先在表中选择一个地址。</source>
        <translation>Select an address in the table first.</translation>
    </message>
    <message>
        <source>地址 %1 已填入&quot;设备地址&quot;和&quot;将地址&quot;。</source>
        <translation>Address %1 is now in &quot;Device address&quot; and &quot;Change&quot;.</translation>
    </message>
    <message>
        <source>扫描完成：地址 %1-%2 中 %3 个有应答。</source>
        <translation>Scan done: %3 of addresses %1-%2 answered.</translation>
    </message>
    <message>
        <source>扫描已停止：已扫描 %1 个地址，%2 个有应答。</source>
        <translation>Scan stopped: %1 addresses asked, %2 answered.</translation>
    </message>
    <message>
        <source>设备已断开，扫描中止：已扫描 %1 个地址，%2 个有应答。</source>
        <translation>The device went away, the scan ended: %1 addresses asked, %2 answered.</translation>
    </message>
</context>
<context>
    <name>Co2ctl</name>
    <message>
        <source>找不到 co2serve：%1 和 %2 中都没有</source>
        <translation>co2serve not found: neither in %1 nor in %2</translation>
    </message>
    <message>
        <source>无法运行 %1：%2</source>
        <translation>cannot run %1: %2</translation>
    </message>
    <message>
        <source>端口 %1 不是有效的网络地址：%2</source>
        <translation>port %1 is not a valid network address: %2</translation>
    </message>
</context>
<context>
    <name>Co2ctlOptions</name>
    <message>
        <source>缺少命令：read、listen、cal get、cal set、addr get、addr set 或 scan</source>
        <translation>a command is missing: read, listen, cal get, cal set, addr get, addr set or scan</translation>
    </message>
    <message>
        <source>cal set 缺少值</source>
        <translation>cal set needs a value</translation>
    </message>
    <message>
        <source>addr set 缺少新地址</source>
        <translation>addr set needs the new address</translation>
    </message>
    <message>
        <source>%1 后面应为 get 或 set</source>
        <translation>%1 takes get or set</translation>
    </message>
    <message>
        <source>serve 须写在最前面: co2ctl serve [选项]</source>
        <translation>serve must come first: co2ctl serve [options]</translation>
    </message>
    <message>
        <source>未知命令 &quot;%1&quot;</source>
        <translation>unknown command &quot;%1&quot;</translation>
    </message>
    <message>
        <source>多余的参数 &quot;%1&quot;</source>
        <translation>unexpected argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>cal set 的值 &quot;%1&quot; 无效，应为 -65535 到 65535 的数</source>
        <translation>the value &quot;%1&quot; of cal set is not valid: a number from -65535 to 65535 is needed</translation>
    </message>
    <message>
        <source>cal set 的值 &quot;%1&quot; 取整后不在 0-65535 之内</source>
        <translation>the value &quot;%1&quot; of cal set is not within 0-65535 once rounded</translation>
    </message>
    <message>
        <source>addr set 的新地址 &quot;%1&quot; 无效，应为 1-35</source>
        <translation>the new address &quot;%1&quot; of addr set is not valid: 1-35 is needed</translation>
    </message>
    <message>
        <source>选项 --%1 只用于 scan</source>
        <translation>option --%1 is for scan only</translation>
    </message>
    <message>
        <source>选项 --from 的值 %1 大于 --to 的值 %2</source>
        <translation>the value %1 of --from is above the value %2 of --to</translation>
    </message>
    <message>
        <source>用法: co2ctl read|listen|cal get|cal set 值|addr get|addr set 新地址|scan|serve [选项]
完整说明: co2ctl --help
</source>
        <translation>Usage: co2ctl read|listen|cal get|cal set VALUE|addr get|addr set ADDRESS|scan|serve [options]
Full description: co2ctl --help
</translation>
    </message>
    <message>
        <source>用法: co2ctl &lt;命令&gt; [选项]
在命令行上读取和设置 CO2 传感器（Modbus RTU，co2ctl 为主站）。

命令:
  read              读一次测量值，输出浓度（ppm），一行一个数；
                    用 --registers N 时输出读到的 N 个寄存器，以空格分隔
  listen            不发送，输出传感器主动上传的每个读数，直到 --count 个
  cal get           读 CO2误差校正值（起始地址 + 9 的寄存器）
  cal set 值        写 CO2误差校正值（功能码 6，寄存器 0x0A09），-65535 到 65535，
                    四舍六入五取偶，负数按 65536 + 值写入
  addr get          读设备地址（发往地址 250，线路上只能有一个传感器）
  addr set 新地址   把 --address 的设备改为新地址（1-35），输出传感器应答的地址
  scan              总线扫描: 依次向 --from 到 --to 的每个地址读寄存器 0（一个），
                    列出有应答的地址: reading（读数）、exception（异常应答）、
                    spoiled（收到字节但没有 CRC 正确的完整应答: 线路干扰或两台设备
                    同用一个地址）；silent（无应答）只在 --all 时列出
  serve             运行 co2serve，参数照传: 长期运行，轮询线上的传感器并发布到
                    MQTT 和 Prometheus（选项见 co2serve --help）

选项:
  --port P          串口: COMn（与 co2panel 相同: 设置文件夹中的 COMn 链接，否则
                    /dev/ttyS{n-1}）或设备路径（如 /dev/ttyUSB0）；
                    缺省为设置文件夹中 comm.set 的串口
  --settings-dir DIR  在 DIR 中找 comm.set 和 COMn 链接（与 co2panel 的同名选项相同；
                    DIR 必须是已有的文件夹；缺省按程序位置选择: 程序目录或
                    ~/.config/co2panel）
  --baud B          波特率: 4800、9600、14400、19200 或串口支持的其他速率
                    （110-256000）；缺省为 comm.set 的波特率，否则 9600
  --address A       设备地址 1-247（缺省 1）
  --function F      读功能码 3 或 4（缺省 3）；写功能码一律拒绝
  --start S         起始地址 0-255（缺省 0）
  --registers N     read 读的寄存器个数 1-24（缺省 1）
  --count N         read / listen 的次数（缺省 1；0 表示直到中断）
  --interval MS     read 的周期 10-60000 毫秒（缺省 1000）
  --timeout MS      等待应答的时间 10-60000 毫秒（缺省 1000；scan 缺省 100）
  --retries N       无应答或应答有误时重发的次数 0-100（缺省 0）
  --csv             CSV 输出: 表头 time,port,address,co2_ppm，每个读数一行，
                    时间为 ISO 8601 本地时间（毫秒及时区偏移）；scan 的表头为
                    address,result,co2_ppm,detail，每个有应答的地址一行
  --from A          scan 的起始地址 1-247（缺省 1）
  --to A            scan 的结束地址 1-247（缺省 247）
  --all             scan 也列出无应答（silent）的地址
  --verbose         在标准错误上输出每个请求和应答的十六进制字节（带毫秒时间）
  --language zh|en  有译文的消息用 zh (中文) 或 en (英文)；缺省按系统的语言设置
  --help, -h        本说明
  --version         版本

数字的写法与 co2panel 相同: 地址、起始地址、个数、时间取整数部分，功能码四舍六入五取偶。

退出状态:
  0  成功（read --count 0 或 listen 被 SIGINT / SIGTERM 中断时也为 0）；
     scan: 至少一个地址有应答（中断时按已扫描的地址）
  1  用法错误
  2  无法打开串口，或运行中设备断开
  3  超时无应答（含重试）；scan: 没有任何地址应答
  4  应答损坏或与请求不符
  5  Modbus 异常应答
  6  无法写出到标准输出（磁盘已满、读取方已关闭、停止时输出被阻塞等）
  127  serve: 找不到 co2serve（应在 co2ctl 旁边或安装目录中）或无法运行它；
     其他状态为 co2serve 的退出状态

示例:
  co2ctl read --port COM1
  co2ctl read --port /dev/ttyUSB0 --count 0 --interval 60000 --csv &gt;&gt; co2.csv
  co2ctl cal set 750 --port COM1
  co2ctl addr set 2 --port COM1 &amp;&amp; co2ctl read --port COM1 --address 2
  co2ctl scan --port /dev/ttyUSB0 --from 1 --to 32 --csv
</source>
        <translation>Usage: co2ctl &lt;command&gt; [options]
Reads and sets a CO2 sensor from the command line (Modbus RTU, co2ctl is the master).

Commands:
  read              read the measurement once and print the concentration (ppm), one
                    number a line; with --registers N the N registers read, apart by blanks
  listen            send nothing; print every reading the sensor uploads unasked, up to
                    --count of them
  cal get           read the CO2 correction value (the register at start address + 9)
  cal set VALUE     write the CO2 correction value (function 6, register 0x0A09),
                    -65535 to 65535, rounded half to even, a negative value as 65536 + value
  addr get          read the device address (sent to address 250; only one sensor may be
                    on the line)
  addr set ADDRESS  change the device at --address to the new address (1-35) and print the
                    address the sensor answers from
  scan              bus scan: read register 0 (one) at each address from --from to --to in
                    turn and list the addresses that answer: reading, exception (an
                    exception reply), spoiled (bytes came, but no whole reply with a good CRC:
                    a disturbed line or two devices at one address); silent (no reply) only
                    with --all
  serve             run co2serve with the same arguments: until stopped, poll the sensors on
                    the line and publish to MQTT and Prometheus (options: co2serve --help)

Options:
  --port P          the port: COMn (as in co2panel: the COMn link in the settings folder,
                    else /dev/ttyS{n-1}) or a device path (such as /dev/ttyUSB0);
                    by default the port in comm.set in the settings folder
  --settings-dir DIR  find comm.set and the COMn links in DIR (as co2panel&apos;s option of that
                    name; DIR must be a folder that exists; by default chosen by where the
                    program is: its own folder or ~/.config/co2panel)
  --baud B          baud rate: 4800, 9600, 14400, 19200 or another rate the port supports
                    (110-256000); by default the rate in comm.set, else 9600
  --address A       device address 1-247 (default 1)
  --function F      read function code 3 or 4 (default 3); write function codes are refused
  --start S         start address 0-255 (default 0)
  --registers N     how many registers read reads, 1-24 (default 1)
  --count N         how many times read / listen (default 1; 0 until interrupted)
  --interval MS     the period of read, 10-60000 ms (default 1000)
  --timeout MS      how long to wait for a reply, 10-60000 ms (default 1000; scan 100)
  --retries N       how often to send again after no reply or a wrong one, 0-100 (default 0)
  --csv             CSV output: the header time,port,address,co2_ppm, then a line per
                    reading, the time in ISO 8601 local time (milliseconds and the offset
                    from UTC); scan&apos;s header is address,result,co2_ppm,detail, then a line
                    per address that answered
  --from A          the first address scan asks, 1-247 (default 1)
  --to A            the last address scan asks, 1-247 (default 247)
  --all             scan lists the silent addresses too
  --verbose         every request and reply as hexadecimal bytes on standard error (with
                    the time to the millisecond)
  --language zh|en  the language of the messages: zh (Chinese) or en (English); by default
                    the system&apos;s settings decide
  --help, -h        this text
  --version         the version

Numbers follow co2panel&apos;s rules: addresses, counts and times take their whole part, the
function code is rounded half to even.

Exit status:
  0  success (also when read --count 0 or listen is ended by SIGINT / SIGTERM);
     scan: at least one address answered (of those scanned, when interrupted)
  1  usage error
  2  the port cannot be opened, or the device went away while running
  3  no reply in time (retries included); scan: no address answered
  4  spoiled reply, or one that does not match the request
  5  Modbus exception reply
  6  standard output cannot be written (disk full, the reader has closed, output still
     blocked at a stop signal, ...)
  127  serve: co2serve not found (it belongs beside co2ctl or in the install&apos;s folder) or
     cannot be run; any other status is co2serve&apos;s

Examples:
  co2ctl read --port COM1
  co2ctl read --port /dev/ttyUSB0 --count 0 --interval 60000 --csv &gt;&gt; co2.csv
  co2ctl cal set 750 --port COM1
  co2ctl addr set 2 --port COM1 &amp;&amp; co2ctl read --port COM1 --address 2
  co2ctl scan --port /dev/ttyUSB0 --from 1 --to 32 --csv
</translation>
    </message>
</context>
<context>
    <name>Co2sim</name>
    <message>
        <source>--dir 需要一个文件夹</source>
        <translation>--dir needs a directory</translation>
    </message>
    <message>
        <source>%1 应为 1 到 %2 的地址，如 1,2,5、1-10 或 1-3,7，不是 &quot;%3&quot;</source>
        <translation>%1 takes addresses from 1 to %2 as in 1,2,5 or 1-10 or 1-3,7, not &quot;%3&quot;</translation>
    </message>
    <message>
        <source>%1 应为 %2 到 %3 的整数，不是 &quot;%4&quot;</source>
        <translation>%1 takes a whole number from %2 to %3, not &quot;%4&quot;</translation>
    </message>
    <message>
        <source>%1: 地址 %2 上没有传感器（传感器用 --address 放到线上）</source>
        <translation>%1: no sensor at address %2 (sensors are put on the line with --address)</translation>
    </message>
    <message>
        <source>选项 %1 不带值</source>
        <translation>option %1 takes no value</translation>
    </message>
    <message>
        <source>未知选项 &quot;%1&quot;</source>
        <translation>unknown option &quot;%1&quot;</translation>
    </message>
    <message>
        <source>选项 %1 缺少值</source>
        <translation>option %1 needs a value</translation>
    </message>
    <message>
        <source>读取线路出错</source>
        <translation>reading the line</translation>
    </message>
    <message>
        <source>丢失: 等待发送的帧太多</source>
        <translation>lost: too many frames wait for the line</translation>
    </message>
    <message>
        <source>%1 个传感器同时发送</source>
        <translation>%1 sensors at once</translation>
    </message>
    <message>
        <source>丢失: 线路没有接收</source>
        <translation>lost: the line did not take it</translation>
    </message>
    <message>
        <source>无法创建伪终端</source>
        <translation>cannot make a pseudo-terminal</translation>
    </message>
    <message>
        <source>%1 不是链接</source>
        <translation>%1 is not a link</translation>
    </message>
    <message>
        <source>无法替换 %1</source>
        <translation>cannot replace %1</translation>
    </message>
    <message>
        <source>无法创建链接 %1</source>
        <translation>cannot make the link %1</translation>
    </message>
    <message>
        <source>--tcp-listen 应为 [地址:]端口，端口 0 到 65535，IPv6 地址加方括号，如 4001、127.0.0.1:4001 或 [::1]:4001，不是 &quot;%1&quot;</source>
        <translation>--tcp-listen takes [address:]port, a port from 0 to 65535, an IPv6 address in brackets, as in 4001, 127.0.0.1:4001 or [::1]:4001, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>--modbus-tcp 需要 --tcp-listen</source>
        <translation>--modbus-tcp needs --tcp-listen</translation>
    </message>
    <message>
        <source>%1 用于 COMn 链接，而 --tcp-listen 在网络上提供线路: 二者取一</source>
        <translation>%1 is for a COMn link, while --tcp-listen serves the line on the network: choose one</translation>
    </message>
    <message>
        <source>--upload-ms: Modbus TCP 没有主动发送的帧</source>
        <translation>--upload-ms: Modbus TCP has no frames sent unasked</translation>
    </message>
    <message>
        <source>丢弃: 连接已关闭</source>
        <translation>dropped: the connection was closed</translation>
    </message>
    <message>
        <source>MBAP 协议标识为 %1，不是 0</source>
        <translation>MBAP protocol id %1, not 0</translation>
    </message>
    <message>
        <source>MBAP 长度为 %1，不在 1 到 %2 之间</source>
        <translation>MBAP length %1, not from 1 to %2</translation>
    </message>
    <message>
        <source>无法解析 %1: %2</source>
        <translation>cannot resolve %1: %2</translation>
    </message>
    <message>
        <source>无法在 %1 上监听: %2</source>
        <translation>cannot listen on %1: %2</translation>
    </message>
    <message>
        <source>客户端 %1 已断开</source>
        <translation>client %1 left</translation>
    </message>
    <message>
        <source>客户端 %1 已断开: %2</source>
        <translation>client %1 left: %2</translation>
    </message>
    <message>
        <source>拒绝客户端 %1: 一次只服务一个客户端（%2 已连接）</source>
        <translation>client %1 refused: one client at a time (%2 is connected)</translation>
    </message>
    <message>
        <source>客户端 %1 已连接</source>
        <translation>client %1 connected</translation>
    </message>
    <message>
        <source>断开客户端 %1: %2</source>
        <translation>client %1 hung up on: %2</translation>
    </message>
    <message>
        <source>用法: co2sim [选项]
在虚拟串口线上模拟一个 Modbus RTU 从站 CO2 传感器，或像 RS-485 线路那样共用一条线的
多个传感器。线路以链接 DIR/COMn 发布，DIR 中的 co2panel 把它作为端口 n 打开；
或用 --tcp-listen 在网络上提供，如同以太网串口服务器。第一行输出线路在哪里:
&quot;co2sim: COMn -&gt; 设备&quot;，或 &quot;co2sim: rtuovertcp://地址:端口&quot;（--modbus-tcp 时
为 tcp://）。

  --dir DIR            COMn 链接所在的文件夹（默认 .）
  --port N             COMn 的 n，1-255（默认 1）
  --address LIST       LIST 的每个地址上一个传感器（默认 1）；LIST 由地址 1-247 和
                       范围组成，如 5、1-3 或 1,2,7-9
  --ppm V              浓度在 V ppm 附近缓慢变化（默认 600），每个传感器各自变化
  --fixed-ppm V        浓度固定为 V ppm
  --start-ppm V        每个传感器的头几次读取（见 --start-readings，默认 1 次）
                       读到 V，如预热中的传感器读到 65535
  --start-readings N   --start-ppm 的次数
  --upload-ms N        每 N 毫秒主动发送一个读数帧（0: 不发送）；多个传感器轮流
                       发送，每个传感器每 N 毫秒发送一个
  --corrupt-every N    每个传感器发送的帧中每第 N 个 CRC 错误（0: 从不）
  --delay-ms N         晚 N 毫秒应答
  --exception C        对每个请求以异常码 C（1-255）应答
  --reply-address A    以地址 A（1-247）而不是自己的地址发送应答
  --mute               不应答
  --paced              按波特率的速度发送（每字节 10 位），每个应答在 3.5 个字符的
                       静默之后
  --baud B             --paced 的波特率（默认 9600）
  --quiet              不输出通信内容
  --tcp-listen [ADDR:]PORT
                       不用 COMn 链接，而在 TCP 端口上提供线路，如同透明模式的
                       串口服务器: 连接上的字节就是线上的字节（RTU 帧，带 CRC），
                       每个故障选项照样有效。ADDR 为 IPv4 地址、方括号中的 IPv6
                       地址或主机名，默认 127.0.0.1；PORT 为 0 时选一个空闲端口。
                       一次服务一个客户端: 其间另来的连接立即关闭；客户端断开时
                       丢弃它未发完的请求，等待下一个
  --modbus-tcp         与 --tcp-listen 一起: 用 Modbus TCP 帧（MBAP 头: 事务标识、
                       协议标识 0、长度、单元标识 = 传感器地址；无 CRC）。协议标识
                       不是 0 或长度不在 1-254 的帧使连接关闭。没有 CRC 可以弄错:
                       CRC 本会错的应答（--spoil-address、--corrupt-every、
                       --twin-address 的冲突）改以错误的事务标识发送
  --language zh|en     消息的语言: zh (中文) 或 en (英文)；默认按系统的语言设置
  --help               本说明

单个传感器的故障（每个 LIST 指 --address 中的传感器）:
  --mute-address LIST      这些传感器从不应答（仍执行请求）
  --exception-address LIST 只有这些传感器对每个请求以异常应答，异常码为
                           --exception 的值（默认 2）
  --spoil-address LIST     这些传感器发送的每个帧 CRC 都错误
  --twin-address LIST      这些地址上各有第二个传感器，读数相差 %1 ppm；
                           两者同时应答，互相干扰

每个传感器都应答读地址请求（0x25，发往地址 250），所以线上有多个传感器时应答互相
冲突；广播写（地址 0）由所有传感器执行，没有传感器应答。

每个请求输出为 &quot;&lt;- &quot; 和十六进制字节，每个应答或主动上传为 &quot;-&gt; &quot;（几个传感器同时
发送而冲突时以 &quot;  (N 个传感器同时发送)&quot; 结尾），不是请求的字节为 &quot;?? &quot;。
--tcp-listen 时，客户端的连接和断开输出为 &quot;-- &quot; 行（--quiet 时也输出）。
SIGINT 或 SIGTERM 结束程序并删除链接。
</source>
        <translation>usage: co2sim [options]
A CO2 sensor as a Modbus RTU slave on a virtual serial line, or several sensors
sharing it as on an RS-485 line. It publishes the line as the link DIR/COMn, which
co2panel in DIR opens as port n; or, with --tcp-listen, serves it on the network as
an Ethernet serial server does. Its first line says where the line is:
&quot;co2sim: COMn -&gt; device&quot;, or &quot;co2sim: rtuovertcp://address:port&quot; (tcp:// with
--modbus-tcp).

  --dir DIR            directory of the COMn link (default .)
  --port N             n of COMn, 1-255 (default 1)
  --address LIST       a sensor at each address of LIST (default 1); a LIST holds
                       addresses 1-247 and ranges, e.g. 5, 1-3 or 1,2,7-9
  --ppm V              concentration wanders slowly around V ppm (default 600),
                       each sensor&apos;s on its own
  --fixed-ppm V        concentration stays at V ppm
  --start-ppm V        the first reads of each sensor (see --start-readings, default 1)
                       give V, as a sensor warming up reads 65535
  --start-readings N   how many reads give --start-ppm
  --upload-ms N        send a reading frame unasked every N ms (0: never); several
                       sensors take turns, each sends one every N ms
  --corrupt-every N    spoil the CRC of every Nth frame each sensor sends (0: never)
  --delay-ms N         answer N ms late
  --exception C        answer every request with exception code C (1-255)
  --reply-address A    send replies from address A (1-247), not its own
  --mute               answer nothing
  --paced              send at the pace of the baud rate (10 bits a byte), each reply
                       after a silence of 3.5 characters
  --baud B             the baud rate of --paced (default 9600)
  --quiet              do not print the traffic
  --tcp-listen [ADDR:]PORT
                       serve the line on a TCP port instead of a COMn link, as a
                       serial server in transparent mode: the bytes of a connection
                       are the bytes of the wire (RTU frames with their CRC), every
                       fault option applying. ADDR is an IPv4 address, an IPv6
                       address in brackets or a host name, default 127.0.0.1; a
                       PORT of 0 picks a free one. One client at a time: another
                       connection meanwhile is closed at once; when the client
                       leaves, its unfinished request is dropped and the next one
                       awaited
  --modbus-tcp         with --tcp-listen: Modbus TCP frames (MBAP header: transaction
                       id, protocol id 0, length, unit id = the sensor&apos;s address; no
                       CRC). A frame with a protocol id other than 0 or a length
                       outside 1-254 closes the connection. There is no CRC to spoil:
                       a reply whose CRC would be wrong (--spoil-address,
                       --corrupt-every, the collision of --twin-address) goes with a
                       wrong transaction id
  --language zh|en     language of its messages: zh (Chinese) or en (English); by
                       default the system&apos;s settings decide
  --help               this text

Faults of single sensors (each LIST naming sensors of --address):
  --mute-address LIST      these never answer (they still act on requests)
  --exception-address LIST only these answer every request with an exception,
                           the code of --exception (default 2)
  --spoil-address LIST     these send every frame with a wrong CRC
  --twin-address LIST      a second sensor at each of these, reading %1 ppm apart;
                           both answer at once and garble each other

Every sensor answers the address read (0x25 to address 250), so with more than one
sensor the answers collide; a broadcast write (address 0) is done by all, answered
by none.

Each request is printed as &quot;&lt;- &quot; and its bytes in hex, each reply or upload as
&quot;-&gt; &quot; (ending in &quot;  (N sensors at once)&quot; when several collided), bytes that are
no request as &quot;?? &quot;. With --tcp-listen, clients connecting and leaving are printed
as &quot;-- &quot; lines (with --quiet too). SIGINT or SIGTERM ends it and removes the link.
</translation>
    </message>
</context>
<context>
    <name>CommSetFile</name>
    <message>
        <source>无法建立文件夹 %1</source>
        <translation>cannot create the folder %1</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>CO2 传感器调试工具 (Modbus RTU)</source>
        <translation>CO2 sensor panel (Modbus RTU)</translation>
    </message>
    <message>
        <source>显示本帮助并退出。</source>
        <translation>Show this help and exit.</translation>
    </message>
    <message>
        <source>显示版本并退出。</source>
        <translation>Show the version and exit.</translation>
    </message>
    <message>
        <source>用 DIR 存放 comm.set 和 COMn 链接，不按程序位置选择。</source>
        <translation>Keep comm.set and the COMn links in DIR, wherever the program is.</translation>
    </message>
    <message>
        <source>列出找到的串口设备和 COM1–COM16 的映射，然后退出。</source>
        <translation>List the serial devices found and where COM1–COM16 lead, then exit.</translation>
    </message>
    <message>
        <source>等待应答 MS 毫秒 (10–60000，默认 %1)，过后算作无应答。</source>
        <translation>Wait MS milliseconds for a reply (10–60000, default %1); after that it counts as no reply.</translation>
    </message>
    <message>
        <source>把每个浓度读数追加到 CSV 文件 FILE。</source>
        <translation>Append every concentration reading to the CSV file FILE.</translation>
    </message>
    <message>
        <source>窗口和消息的语言: zh (中文) 或 en (英文)；默认按系统的语言设置。</source>
        <translation>Language of the window and its messages: zh (Chinese) or en (English); by default the system&apos;s language settings decide.</translation>
    </message>
    <message>
        <source>多余的参数: %1</source>
        <translation>Unexpected arguments: %1</translation>
    </message>
    <message>
        <source>--settings-dir 需要一个文件夹</source>
        <translation>--settings-dir needs a folder</translation>
    </message>
    <message>
        <source>--timeout 需要 10 到 60000 之间的毫秒数</source>
        <translation>--timeout needs a number of milliseconds from 10 to 60000</translation>
    </message>
    <message>
        <source>--csv 需要一个文件名</source>
        <translation>--csv needs a file name</translation>
    </message>
</context>
<context>
    <name>ConfigFile</name>
    <message>
        <source>配置文件 %1 第 %2 行: %3</source>
        <translation>configuration file %1, line %2: %3</translation>
    </message>
    <message>
        <source>应为 键 = 值</source>
        <translation>key = value is needed</translation>
    </message>
    <message>
        <source>%1 的值应为 true 或 false</source>
        <translation>the value of %1 must be true or false</translation>
    </message>
    <message>
        <source>未知的键 &quot;%1&quot;</source>
        <translation>unknown key &quot;%1&quot;</translation>
    </message>
    <message>
        <source>配置文件</source>
        <translation>configuration file</translation>
    </message>
    <message>
        <source>配置文件 %1 太大（超过 64 KiB）</source>
        <translation>configuration file %1 is too large (over 64 KiB)</translation>
    </message>
    <message>
        <source>含 NUL 字符</source>
        <translation>holds a NUL character</translation>
    </message>
    <message>
        <source>键 &quot;%1&quot; 已在第 %2 行给出</source>
        <translation>the key &quot;%1&quot; was given on line %2 already</translation>
    </message>
    <message>
        <source>线路名 &quot;%1&quot; 无效：只能用字母、数字、- 和 _（它是 MQTT 主题、指标标签和 Home Assistant 标识的一部分）</source>
        <translation>the line name &quot;%1&quot; is not valid: only letters, digits, - and _ (it is a part of MQTT topics, metric labels and Home Assistant ids)</translation>
    </message>
    <message>
        <source>线路 %1 已在第 %2 行定义</source>
        <translation>the line %1 was named on line %2 already</translation>
    </message>
    <message>
        <source>[%1] 段中没有键</source>
        <translation>the section [%1] holds no key</translation>
    </message>
</context>
<context>
    <name>Console</name>
    <message>
        <source>无法写出到标准输出：%1</source>
        <translation>cannot write to standard output: %1</translation>
    </message>
    <message>
        <source>%1（%2）</source>
        <comment>a port and its device</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>串口 %1：%2</source>
        <translation>port %1: %2</translation>
    </message>
</context>
<context>
    <name>DeviceAddress</name>
    <message>
        <source>你输入的原设备地址格式有误!</source>
        <translation>The old device address you typed is not valid!</translation>
    </message>
    <message>
        <source>你输入的目标设备地址格式有误!</source>
        <translation>The new device address you typed is not valid!</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35</source>
        <translation>Give a valid device address, from 1 to 35</translation>
    </message>
    <message>
        <source>请指定正确的设备地址，正确值范围为1-35!</source>
        <translation>Give a valid device address, from 1 to 35!</translation>
    </message>
</context>
<context>
    <name>Diagnostics</name>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>CSV: %1</source>
        <translation>CSV: %1</translation>
    </message>
    <message>
        <source>CSV 无法写入 %1: %2</source>
        <translation>CSV cannot be written to %1: %2</translation>
    </message>
    <message>
        <source>停止CSV记录</source>
        <translation>Stop the CSV file</translation>
    </message>
    <message>
        <source>读数记录到CSV…</source>
        <translation>Readings to CSV…</translation>
    </message>
    <message>
        <source>读数记录到CSV文件</source>
        <translation>Readings to a CSV file</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
</context>
<context>
    <name>EntryKind</name>
    <message>
        <source>不存在</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>file</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>folder</translation>
    </message>
    <message>
        <source>管道</source>
        <translation>FIFO</translation>
    </message>
    <message>
        <source>字符设备</source>
        <translation>character device</translation>
    </message>
    <message>
        <source>块设备</source>
        <translation>block device</translation>
    </message>
    <message>
        <source>套接字</source>
        <translation>socket</translation>
    </message>
    <message>
        <source>链接</source>
        <translation>link</translation>
    </message>
    <message>
        <source>其他</source>
        <translation>other</translation>
    </message>
    <message>
        <source>链接指向的文件不存在</source>
        <translation>the link leads to no file</translation>
    </message>
    <message>
        <source>不是普通文件（是%1）</source>
        <translation>not a regular file (a %1)</translation>
    </message>
</context>
<context>
    <name>FieldChecks</name>
    <message>
        <source>你输入的设备地址格式有误!</source>
        <translation>The device address you typed is not valid!</translation>
    </message>
    <message>
        <source>你输入的功能码格式有误!</source>
        <translation>The function code you typed is not valid!</translation>
    </message>
    <message>
        <source>你输入的起始地址格式有误!</source>
        <translation>The start address you typed is not valid!</translation>
    </message>
</context>
<context>
    <name>FileChecks</name>
    <message>
        <source>%1 %2 不存在</source>
        <translation>%1 %2 does not exist</translation>
    </message>
    <message>
        <source>%1 %2 不是普通文件</source>
        <translation>%1 %2 is not a regular file</translation>
    </message>
    <message>
        <source>%1 %2 没有读权限</source>
        <translation>%1 %2 cannot be read: no permission</translation>
    </message>
    <message>
        <source>密码文件</source>
        <translation>password file</translation>
    </message>
    <message>
        <source>%1 %2 无法读取：%3</source>
        <translation>%1 %2 cannot be read: %3</translation>
    </message>
    <message>
        <source>%1 %2 的第一行是空的</source>
        <translation>the first line of %1 %2 is empty</translation>
    </message>
    <message>
        <source>%1 %2 属于另一个用户（uid %3），应属于运行本程序的用户或 root</source>
        <translation>%1 %2 belongs to another user (uid %3); it must belong to the user this program runs as, or to root</translation>
    </message>
    <message>
        <source>%1 %2 其他用户可写，请 chmod go-w</source>
        <translation>%1 %2 is writable by other users: chmod go-w</translation>
    </message>
    <message>
        <source>%1 %2 同组可写，请 chmod g-w</source>
        <translation>%1 %2 is writable by its group: chmod g-w</translation>
    </message>
    <message>
        <source>%1 %2 其他用户可读，请 chmod 600 或 640</source>
        <translation>%1 %2 is readable by other users: chmod 600 or 640</translation>
    </message>
    <message>
        <source>%1 %2 太大（超过 %3 字节）：第一行应为密码</source>
        <translation>%1 %2 is too large (over %3 bytes): its first line must be the password</translation>
    </message>
    <message>
        <source>%1 %2 的第一行含 NUL 字节</source>
        <translation>the first line of %1 %2 holds a NUL byte</translation>
    </message>
</context>
<context>
    <name>FileError</name>
    <message>
        <source>磁盘已满</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>超出磁盘配额</source>
        <translation>disk quota exceeded</translation>
    </message>
    <message>
        <source>文件超过允许的大小</source>
        <translation>file larger than allowed</translation>
    </message>
    <message>
        <source>没有权限</source>
        <translation>no permission</translation>
    </message>
    <message>
        <source>文件系统只读</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>文件或文件夹不存在</source>
        <translation>no such file or folder</translation>
    </message>
    <message>
        <source>路径中有一项不是文件夹</source>
        <translation>a part of the path is not a folder</translation>
    </message>
    <message>
        <source>是文件夹，不是文件</source>
        <translation>a folder, not a file</translation>
    </message>
    <message>
        <source>磁盘读写出错</source>
        <translation>disk input/output error</translation>
    </message>
    <message>
        <source>读取方已关闭</source>
        <translation>the reader has closed</translation>
    </message>
    <message>
        <source>另一端没有程序读取</source>
        <translation>no program reads at the other end</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>file name too long</translation>
    </message>
    <message>
        <source>链接层数太多</source>
        <translation>too many levels of links</translation>
    </message>
    <message>
        <source>打开的文件太多</source>
        <translation>too many open files</translation>
    </message>
    <message>
        <source>文件正被占用</source>
        <translation>file busy</translation>
    </message>
    <message>
        <source>文件已存在</source>
        <translation>file exists</translation>
    </message>
    <message>
        <source>没有打开以供写入</source>
        <translation>not open for writing</translation>
    </message>
    <message>
        <source>系统错误 %1</source>
        <translation>system error %1</translation>
    </message>
    <message>
        <source>系统错误 %1（%2）</source>
        <translation>system error %1 (%2)</translation>
    </message>
</context>
<context>
    <name>FrameMeaning</name>
    <message>
        <source>广播</source>
        <translation>broadcast</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>address %1</translation>
    </message>
    <message>
        <source>查询浓度 %1</source>
        <translation>Query CO2, %1</translation>
    </message>
    <message>
        <source>读校正值 %1</source>
        <translation>Read correction value, %1</translation>
    </message>
    <message>
        <source>读寄存器 %1 起 %2 个 %3</source>
        <translation>Read %2 registers from %1, %3</translation>
    </message>
    <message>
        <source>写校正值 %1 %2</source>
        <translation>Write correction value %1, %2</translation>
    </message>
    <message>
        <source>%1 改为 %2</source>
        <translation>Change %1 to %2</translation>
    </message>
    <message>
        <source>写寄存器 %1 = %2 %3</source>
        <translation>Write register %1 = %2, %3</translation>
    </message>
    <message>
        <source>较早请求的应答 %1%2，不显示</source>
        <translation>Reply to an earlier request: %1%2, not shown</translation>
    </message>
    <message>
        <source>迟到应答 %1</source>
        <translation>Late reply: %1</translation>
    </message>
    <message>
        <source>无应答 (只收到非本请求的帧)</source>
        <translation>No reply (only frames for another request)</translation>
    </message>
    <message>
        <source>应答不完整 (只收到 %1 字节)</source>
        <translation>Incomplete reply (only %1 bytes)</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>No reply</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read address</translation>
    </message>
    <message>
        <source>功能码 %1 %2</source>
        <translation>Function %1, %2</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <comment>the address a sensor answered</comment>
        <translation>Address %1</translation>
    </message>
    <message>
        <source>浓度 %1 ppm</source>
        <translation>CO2 %1 ppm</translation>
    </message>
    <message>
        <source>校正值 %1</source>
        <translation>Correction value %1</translation>
    </message>
    <message>
        <source>寄存器 %1</source>
        <translation>Registers %1</translation>
    </message>
    <message>
        <source>已写入校正值 %1</source>
        <translation>Correction value %1 written</translation>
    </message>
    <message>
        <source>已改为地址 %1</source>
        <translation>Address changed to %1</translation>
    </message>
    <message>
        <source>已写入 %1</source>
        <translation>%1 written</translation>
    </message>
    <message>
        <source>异常应答 %1 %2</source>
        <translation>Exception %1 %2</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>未请求的帧</source>
        <translation>Unasked frame</translation>
    </message>
    <message>
        <source>主动上传 浓度 %1 ppm</source>
        <translation>Upload: CO2 %1 ppm</translation>
    </message>
    <message>
        <source>迟到应答 %1 ms</source>
        <translation>Late reply %1 ms</translation>
    </message>
    <message>
        <source>应答 %1 ms</source>
        <translation>Reply %1 ms</translation>
    </message>
    <message>
        <source>应答不完整</source>
        <translation>Incomplete reply</translation>
    </message>
    <message>
        <source>非本请求的应答</source>
        <translation>Mismatched reply</translation>
    </message>
</context>
<context>
    <name>GatewayServer</name>
    <message>
        <source>网关：已有 %1 个连接，拒绝 %2</source>
        <translation>gateway: %1 connections already, %2 refused</translation>
    </message>
    <message>
        <source>网关：%1 发来的不是可接受的请求，断开</source>
        <translation>gateway: %1 sent no request that is taken; disconnected</translation>
    </message>
    <message>
        <source>网关：%1 事务 %2 地址 %3 功能 %4：%5</source>
        <translation>gateway: %1 transaction %2 address %3 function %4: %5</translation>
    </message>
</context>
<context>
    <name>GivenOptions</name>
    <message>
        <source>未知选项 --%1</source>
        <translation>unknown option --%1</translation>
    </message>
    <message>
        <source>选项 --%1 不带值</source>
        <translation>option --%1 takes no value</translation>
    </message>
    <message>
        <source>选项 --%1 缺少值</source>
        <translation>option --%1 needs a value</translation>
    </message>
</context>
<context>
    <name>Language</name>
    <message>
        <source>选项 --language 的值 &quot;%1&quot; 无效，应为 zh 或 en</source>
        <translation>the value &quot;%1&quot; of option --language is not valid: zh or en is needed</translation>
    </message>
</context>
<context>
    <name>LineAddress</name>
    <message>
        <source>应为 rtuovertcp://主机:端口 或 tcp://主机:端口（端口 1-65535，IPv6 地址加方括号）</source>
        <translation>expected rtuovertcp://HOST:PORT or tcp://HOST:PORT (port 1-65535, an IPv6 address in brackets)</translation>
    </message>
</context>
<context>
    <name>LineOptions</name>
    <message>
        <source>应为 COM1-COM255 或设备路径（如 /dev/ttyUSB0）</source>
        <translation>COM1-COM255 or a device path (such as /dev/ttyUSB0) is needed</translation>
    </message>
    <message>
        <source>应为 4800、9600、14400、19200 等串口支持的速率</source>
        <translation>a rate the port supports is needed, such as 4800, 9600, 14400 or 19200</translation>
    </message>
    <message>
        <source>选项 --baud 的值 &quot;%1&quot; 不是串口支持的速率（如 4800、9600、14400、19200）</source>
        <translation>the value &quot;%1&quot; of option --baud is no rate the port supports (such as 4800, 9600, 14400, 19200)</translation>
    </message>
    <message>
        <source>选项 --settings-dir 需要一个文件夹</source>
        <translation>option --settings-dir needs a folder</translation>
    </message>
    <message>
        <source>选项 --function 的值 &quot;%1&quot; 是写功能码，读取只用 3 或 4</source>
        <translation>the value &quot;%1&quot; of option --function is a write function code; reading takes only 3 or 4</translation>
    </message>
    <message>
        <source>应为 3 或 4</source>
        <translation>3 or 4 is needed</translation>
    </message>
    <message>
        <source>应为 1-247 的地址，如 1、1,2,5 或 1-10</source>
        <translation>addresses 1-247 are needed, such as 1, 1,2,5 or 1-10</translation>
    </message>
    <message>
        <source>缺少 --port（设置文件夹中也没有可用的 comm.set）</source>
        <translation>--port is missing (and the settings folder has no usable comm.set)</translation>
    </message>
</context>
<context>
    <name>LineWriter</name>
    <message>
        <source>停止时输出仍被阻塞（读取方没有读取）</source>
        <translation>output still blocked at the stop (the reader does not read)</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>串口映射</source>
        <translation>Ports</translation>
    </message>
    <message>
        <source>COM 端口与串口设备的对应 (Ctrl+M)</source>
        <translation>Port mapping: which serial device each COM port leads to (Ctrl+M)</translation>
    </message>
    <message>
        <source>总线扫描</source>
        <translation>Bus scan</translation>
    </message>
    <message>
        <source>哪些地址有传感器应答 (Ctrl+B)</source>
        <translation>Which addresses a sensor answers at (Ctrl+B)</translation>
    </message>
</context>
<context>
    <name>MeasurementQuery</name>
    <message>
        <source>你输入的数据长度格式有误!</source>
        <translation>The data length you typed is not valid!</translation>
    </message>
    <message>
        <source>你输入的数据长度格式有误,正确的值应该为1-24!</source>
        <translation>The data length you typed is not valid; it must be from 1 to 24!</translation>
    </message>
</context>
<context>
    <name>Metrics</name>
    <message>
        <source>这里的 civetweb（prometheus-cpp 的 HTTP 服务）不支持 IPv6，请用 IPv4 地址</source>
        <translation>this system&apos;s civetweb (prometheus-cpp&apos;s HTTP server) has no IPv6: use an IPv4 address</translation>
    </message>
    <message>
        <source>端口已被占用或地址不属于本机（%1）</source>
        <translation>the port is taken or the address is not this machine&apos;s (%1)</translation>
    </message>
</context>
<context>
    <name>ModbusException</name>
    <message>
        <source>非法功能</source>
        <translation>illegal function</translation>
    </message>
    <message>
        <source>非法数据地址</source>
        <translation>illegal data address</translation>
    </message>
    <message>
        <source>非法数据值</source>
        <translation>illegal data value</translation>
    </message>
    <message>
        <source>从站设备故障</source>
        <translation>server device failure</translation>
    </message>
    <message>
        <source>确认</source>
        <translation>acknowledge</translation>
    </message>
    <message>
        <source>从站设备忙</source>
        <translation>server device busy</translation>
    </message>
    <message>
        <source>否定确认</source>
        <translation>negative acknowledge</translation>
    </message>
    <message>
        <source>存储奇偶性差错</source>
        <translation>memory parity error</translation>
    </message>
    <message>
        <source>网关路径不可用</source>
        <translation>gateway path unavailable</translation>
    </message>
    <message>
        <source>网关目标设备响应失败</source>
        <translation>gateway target device failed to respond</translation>
    </message>
    <message>
        <source>未定义的异常</source>
        <translation>undefined exception</translation>
    </message>
</context>
<context>
    <name>MqttClient</name>
    <message>
        <source>代理关闭了连接</source>
        <translation>the broker closed the connection</translation>
    </message>
    <message>
        <source>%1 秒内没有建立连接</source>
        <translation>no connection within %1 s</translation>
    </message>
    <message>
        <source>无法解析主机名 %1</source>
        <translation>cannot resolve the host name %1</translation>
    </message>
    <message>
        <source>代理的证书未通过校验：%1</source>
        <translation>the broker&apos;s certificate did not pass the check: %1</translation>
    </message>
</context>
<context>
    <name>MqttPayloads</name>
    <message>
        <source>主题不能为空</source>
        <translation>a topic cannot be empty</translation>
    </message>
    <message>
        <source>发布的主题不能含通配符 + 或 #</source>
        <translation>a topic published to cannot hold the wildcards + or #</translation>
    </message>
    <message>
        <source>以 $ 开头的主题留给代理自己</source>
        <translation>topics starting with $ are the broker&apos;s own</translation>
    </message>
    <message>
        <source>主题不能含 NUL 字符</source>
        <translation>a topic cannot hold a NUL character</translation>
    </message>
    <message>
        <source>太长（最多 %1 字节）</source>
        <translation>too long (at most %1 bytes)</translation>
    </message>
    <message>
        <source>含控制字符或 MQTT 不允许的字符</source>
        <translation>holds a control character or a character MQTT does not allow</translation>
    </message>
</context>
<context>
    <name>NetworkLine</name>
    <message>
        <source>%1 不是有效的网络地址：%2</source>
        <translation>%1 is not a valid network address: %2</translation>
    </message>
    <message>
        <source>%1：找不到主机 %2</source>
        <translation>%1: host %2 not found</translation>
    </message>
    <message>
        <source>%1：连接被拒绝（该端口上没有服务）</source>
        <translation>%1: connection refused (nothing serves that port)</translation>
    </message>
    <message>
        <source>%1：网络不可达</source>
        <translation>%1: network unreachable</translation>
    </message>
    <message>
        <source>%1：连接超时（%2 秒内未连上）</source>
        <translation>%1: connection timed out (not connected within %2 s)</translation>
    </message>
    <message>
        <source>%1：连接已断开</source>
        <translation>%1: the connection was closed</translation>
    </message>
    <message>
        <source>%1：对方发来的不是 Modbus TCP 帧，连接已断开</source>
        <translation>%1: the peer sent something other than Modbus TCP frames; connection closed</translation>
    </message>
    <message>
        <source>%1：网络错误：%2</source>
        <translation>%1: network error: %2</translation>
    </message>
</context>
<context>
    <name>OpenFailure</name>
    <message>
        <source>串口未打开：没有选择端口</source>
        <translation>Port not open: no port selected</translation>
    </message>
    <message>
        <source>串口 %1 未打开：设备不存在</source>
        <translation>Port %1 not open: no such device</translation>
    </message>
    <message>
        <source>串口 %1 未打开：没有权限。请把用户加入 dialout 组（sudo usermod -aG dialout $USER），然后重新登录</source>
        <translation>Port %1 not open: no permission. Add your user to the group dialout (sudo usermod -aG dialout $USER), then log in again</translation>
    </message>
    <message>
        <source>串口 %1 未打开：已被其他程序占用</source>
        <translation>Port %1 not open: held by another program</translation>
    </message>
    <message>
        <source>串口 %1 未打开：不是串口设备</source>
        <translation>Port %1 not open: not a serial device</translation>
    </message>
    <message>
        <source>串口 %1 未打开</source>
        <translation>Port %1 not open</translation>
    </message>
    <message>
        <source>设备已被拔出或移除</source>
        <translation>the device was unplugged or removed</translation>
    </message>
    <message>
        <source>设备已断开，不再响应</source>
        <translation>the device went away and no longer responds</translation>
    </message>
    <message>
        <source>串口 %1 未打开：%2</source>
        <translation>Port %1 not open: %2</translation>
    </message>
    <message>
        <source>串口 %1 未打开：正被服务使用，它在 %2 提供这条线路（Modbus TCP 网关）：请以 %2 作端口</source>
        <translation>Port %1 not open: a service uses it and shares the line at %2 (Modbus TCP gateway): use %2 as the port</translation>
    </message>
</context>
<context>
    <name>OptionTable</name>
    <message>
        <source>选项 --%1 的值 &quot;%2&quot; 无效，%3</source>
        <translation>the value &quot;%2&quot; of option --%1 is not valid: %3</translation>
    </message>
    <message>
        <source>应为 %1-%2</source>
        <translation>%1-%2 is needed</translation>
    </message>
    <message>
        <source>选项 --%1 的值不能为空</source>
        <translation>the value of option --%1 cannot be empty</translation>
    </message>
</context>
<context>
    <name>OutputFormat</name>
    <message>
        <source>发送</source>
        <translation>TX</translation>
    </message>
    <message>
        <source>接收</source>
        <translation>RX</translation>
    </message>
</context>
<context>
    <name>Parameter</name>
    <message>
        <source>你输入的值有误!</source>
        <translation>The value you typed is not valid!</translation>
    </message>
</context>
<context>
    <name>Polling</name>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为100-60000!</source>
        <translation>The timer period you typed is not valid; it must be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>你输入的定时时长格式有误，应该为数字，值范围为50-60000!</source>
        <translation>The timer period you typed is not valid; it must be a number from 50 to 60000!</translation>
    </message>
    <message>
        <source>正在循环读取：请先关闭本窗口，按&quot;停止&quot;，再扫描。</source>
        <translation>Polling is on: close this window, press &quot;Stop&quot;, then scan.</translation>
    </message>
    <message>
        <source>正在主动上传模式：请先关闭本窗口，按&quot;单次&quot;或其他请求结束该模式，再扫描。</source>
        <translation>Active upload mode is on: close this window and end it with &quot;Single&quot; or another request, then scan.</translation>
    </message>
    <message>
        <source>窗口的请求还在等待应答，请稍后再扫描。</source>
        <translation>A request of the window still waits for its answer: scan again in a moment.</translation>
    </message>
</context>
<context>
    <name>PortMapping</name>
    <message>
        <source>没有写入权限</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>文件系统只读</source>
        <translation>read-only file system</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>disk full</translation>
    </message>
    <message>
        <source>文件夹不存在</source>
        <translation>no such folder</translation>
    </message>
    <message>
        <source>%1 不是链接，未改动</source>
        <translation>%1 is not a link; left as it is</translation>
    </message>
    <message>
        <source>无法删除 %1：%2</source>
        <translation>Cannot remove %1: %2</translation>
    </message>
    <message>
        <source>无法创建文件夹 %1</source>
        <translation>Cannot create the folder %1</translation>
    </message>
    <message>
        <source>无法创建 %1：%2</source>
        <translation>Cannot create %1: %2</translation>
    </message>
    <message>
        <source>此系统上 COM 端口不能映射</source>
        <translation>COM ports cannot be mapped on this system</translation>
    </message>
</context>
<context>
    <name>PortMappingDialog</name>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>by-id 名称</source>
        <translation>by-id name</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>厂商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>串口映射</source>
        <translation>Port mapping</translation>
    </message>
    <message>
        <source>映射到所选端口</source>
        <translation>Map to the selected port</translation>
    </message>
    <message>
        <source>清除映射</source>
        <translation>Clear mapping</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>COM 端口（链接保存在 %1）:</source>
        <translation>COM ports (links kept in %1):</translation>
    </message>
    <message>
        <source>找到的串口设备:</source>
        <translation>Serial devices found:</translation>
    </message>
    <message>
        <source>存在</source>
        <translation>exists</translation>
    </message>
    <message>
        <source>不存在</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>（默认）</source>
        <translation> (default)</translation>
    </message>
    <message>
        <source>请先选择一个 COM 端口和一个设备</source>
        <translation>Select a COM port and a device first</translation>
    </message>
    <message>
        <source>请先选择一个 COM 端口</source>
        <translation>Select a COM port first</translation>
    </message>
    <message>
        <source>COM%1 的映射已清除</source>
        <translation>Mapping of COM%1 cleared</translation>
    </message>
    <message>
        <source>串口服务器（透明传输）</source>
        <translation>serial server (transparent)</translation>
    </message>
    <message>
        <source>Modbus TCP 网关</source>
        <translation>Modbus TCP gateway</translation>
    </message>
    <message>
        <source>主机名或 IP 地址</source>
        <translation>host name or IP address</translation>
    </message>
    <message>
        <source>映射到网络地址</source>
        <translation>Map to network address</translation>
    </message>
    <message>
        <source>网络地址:</source>
        <translation>Network address:</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>network</translation>
    </message>
    <message>
        <source>%1 不是有效的网络地址：%2</source>
        <translation>%1 is not a valid network address: %2</translation>
    </message>
</context>
<context>
    <name>PortSettings</name>
    <message>
        <source>请选择端口</source>
        <translation>Select a port</translation>
    </message>
    <message>
        <source>所选的串行端口已被其他设备所使用!</source>
        <translation>The selected serial port is in use by another device!</translation>
    </message>
    <message>
        <source>系统信息</source>
        <translation>System information</translation>
    </message>
    <message>
        <source>串口设置保存失败!</source>
        <translation>Saving the port settings failed!</translation>
    </message>
    <message>
        <source>串口设置保存成功</source>
        <translation>Port settings saved</translation>
    </message>
    <message>
        <source>系统提示</source>
        <translation>System message</translation>
    </message>
</context>
<context>
    <name>PortSurvey</name>
    <message>
        <source>默认</source>
        <translation>default</translation>
    </message>
    <message>
        <source>存在</source>
        <translation>exists</translation>
    </message>
    <message>
        <source>不存在</source>
        <translation>missing</translation>
    </message>
    <message>
        <source>不是设备（%1）</source>
        <translation>no device (%1)</translation>
    </message>
    <message>
        <source>串口设备:</source>
        <translation>Serial devices:</translation>
    </message>
    <message>
        <source>(没有找到)</source>
        <translation>(none found)</translation>
    </message>
    <message>
        <source>设备</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>by-id 名称</source>
        <translation>by-id name</translation>
    </message>
    <message>
        <source>描述</source>
        <translation>Description</translation>
    </message>
    <message>
        <source>厂商</source>
        <translation>Manufacturer</translation>
    </message>
    <message>
        <source>序列号</source>
        <translation>Serial number</translation>
    </message>
    <message>
        <source>COM 端口 (设置文件夹 %1):</source>
        <translation>COM ports (settings folder %1):</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>方式</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>目标</source>
        <translation>Target</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>网络</source>
        <translation>network</translation>
    </message>
    <message>
        <source>连接时检查</source>
        <translation>checked on connecting</translation>
    </message>
    <message>
        <source>地址无效</source>
        <translation>invalid address</translation>
    </message>
</context>
<context>
    <name>RemoteCalibration</name>
    <message>
        <source>忽略保留的校准命令（%1）</source>
        <translation>ignored a retained calibration command (%1)</translation>
    </message>
    <message>
        <source>忽略校准命令：地址 %1 不在轮询之列（%2）</source>
        <translation>ignored a calibration command: address %1 is not polled (%2)</translation>
    </message>
    <message>
        <source>地址 %1 的校准值 %2 等待确认（%3）</source>
        <translation>address %1: calibration value %2 armed, waiting for its confirm (%3)</translation>
    </message>
    <message>
        <source>地址 %1 的校准值 %2 已写入并读回（%3）</source>
        <translation>address %1: calibration value %2 written and read back (%3)</translation>
    </message>
    <message>
        <source>地址 %1 的校准命令被拒绝：%2（%3）</source>
        <translation>address %1: calibration command refused: %2 (%3)</translation>
    </message>
    <message>
        <source>地址 %1 的校准没有完成：%2（%3）</source>
        <translation>address %1: calibration not done: %2 (%3)</translation>
    </message>
</context>
<context>
    <name>RequestSteps</name>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port; is it in use by another program?</translation>
    </message>
</context>
<context>
    <name>Runner</name>
    <message>
        <source>已中断，未收到应答</source>
        <translation>interrupted before a reply came</translation>
    </message>
    <message>
        <source>传感器应答的地址是 %1，不是 %2</source>
        <translation>the sensor answered with address %1, not %2</translation>
    </message>
    <message>
        <source>Modbus 异常 %1（%2）</source>
        <translation>Modbus exception %1 (%2)</translation>
    </message>
    <message>
        <source>应答损坏（CRC 错误或不完整）:%1</source>
        <translation>spoiled reply (bad CRC or incomplete):%1</translation>
    </message>
    <message>
        <source>应答与请求不符:%1</source>
        <translation>the reply does not match the request:%1</translation>
    </message>
    <message>
        <source>%1 毫秒内没有应答（共发送 %2 次）</source>
        <translation>no reply within %1 ms (requests sent: %2)</translation>
    </message>
</context>
<context>
    <name>ScanCommand</name>
    <message>
        <source>扫描 %1/%2（地址 %3），%4 个有应答</source>
        <translation>scanning %1/%2 (address %3), %4 answered</translation>
    </message>
</context>
<context>
    <name>ScanOutput</name>
    <message>
        <source>读数</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>Exception</translation>
    </message>
    <message>
        <source>应答损坏</source>
        <translation>Spoiled</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>Silent</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>浓度(ppm)</source>
        <translation>CO2 (ppm)</translation>
    </message>
    <message>
        <source>应答 %1 ms</source>
        <translation>reply in %1 ms</translation>
    </message>
    <message>
        <source>只收到回答其他请求的帧:%1</source>
        <translation>only frames answering another request:%1</translation>
    </message>
    <message>
        <source>CRC 错误或不完整（线路干扰，或两台设备同用此地址）:%1</source>
        <translation>bad CRC or incomplete (a disturbed line, or two devices at this address):%1</translation>
    </message>
    <message>
        <source>说明</source>
        <translation>Detail</translation>
    </message>
    <message>
        <source>没有地址应答</source>
        <translation>none answered</translation>
    </message>
    <message>
        <source>%1 个地址有应答</source>
        <translation>%1 answered</translation>
    </message>
    <message>
        <source>扫描中止：扫描了地址 %1-%2 中的 %3 个，%4</source>
        <translation>scan cut short: %3 of addresses %1-%2 asked, %4</translation>
    </message>
    <message>
        <source>扫描了地址 %1-%2（%3 个），%4</source>
        <translation>scanned addresses %1-%2 (%3 in all), %4</translation>
    </message>
    <message>
        <source>扫描已中断：扫描了地址 %1-%2 中的 %3 个，%4</source>
        <translation>scan interrupted: %3 of addresses %1-%2 asked, %4</translation>
    </message>
</context>
<context>
    <name>SerialComm</name>
    <message>
        <source>串口 %1 未打开：设备已断开</source>
        <translation>Port %1 not open: the device went away</translation>
    </message>
    <message>
        <source>%1，等待重新接入</source>
        <translation>%1; waiting for it to come back</translation>
    </message>
    <message>
        <source>%1 正在连接…</source>
        <translation>%1 connecting…</translation>
    </message>
    <message>
        <source>%1，等待重新连接</source>
        <translation>%1, waiting to connect again</translation>
    </message>
</context>
<context>
    <name>SerialLine</name>
    <message>
        <source>串口 %1：%2</source>
        <translation>port %1: %2</translation>
    </message>
    <message>
        <source>串口 %1：%2（%3）</source>
        <translation>port %1: %2 (%3)</translation>
    </message>
</context>
<context>
    <name>ServeMain</name>
    <message>
        <source>完整说明: co2serve --help</source>
        <translation>Full description: co2serve --help</translation>
    </message>
</context>
<context>
    <name>ServeOptions</name>
    <message>
        <source>多余的参数 &quot;%1&quot;</source>
        <translation>unexpected argument &quot;%1&quot;</translation>
    </message>
    <message>
        <source>密码不从命令行或配置文件读取：请用 --mqtt-password-file 指定密码文件</source>
        <translation>the password is not read from the command line or the configuration file: name a password file with --mqtt-password-file</translation>
    </message>
    <message>
        <source>选项 --%1 的值 &quot;%2&quot; 无效：%3</source>
        <translation>the value &quot;%2&quot; of option --%1 is not valid: %3</translation>
    </message>
    <message>
        <source>选项 --%1 需要 --mqtt-host</source>
        <translation>option --%1 needs --mqtt-host</translation>
    </message>
    <message>
        <source>缺少 --mqtt-host、--metrics-listen 或 --gateway-listen：服务无事可做</source>
        <translation>--mqtt-host, --metrics-listen or --gateway-listen is missing: the service would have nothing to do</translation>
    </message>
    <message>
        <source>选项 --mqtt-password-file 需要 --mqtt-user</source>
        <translation>option --mqtt-password-file needs --mqtt-user</translation>
    </message>
    <message>
        <source>选项 --mqtt-cert 和 --mqtt-key 须同时给出</source>
        <translation>options --mqtt-cert and --mqtt-key go together</translation>
    </message>
    <message>
        <source>选项 --mqtt-cert 需要 --mqtt-cafile（TLS）</source>
        <translation>option --mqtt-cert needs --mqtt-cafile (TLS)</translation>
    </message>
    <message>
        <source>密码不写在配置文件中，请用 mqtt-password-file</source>
        <translation>no password in the configuration file: use mqtt-password-file</translation>
    </message>
    <message>
        <source>应为 plain 或 json</source>
        <translation>should be plain or json</translation>
    </message>
    <message>
        <source>应为 最小值-最大值，0 到 %1 之间，如 1-65534</source>
        <translation>should be MIN-MAX, from 0 to %1, such as 1-65534</translation>
    </message>
    <message>
        <source>线路 %1 和 %2 用同一个串口 %3：每条线路须有自己的 port</source>
        <translation>the lines %1 and %2 use one port %3: each line needs a port of its own</translation>
    </message>
    <message>
        <source>（comm.set 的串口）</source>
        <translation>(the port of comm.set)</translation>
    </message>
    <message>
        <source>选项 --%1 不能用在命令行上：配置文件分了线路（[line …] 段），请在每条线路的段中写 %1</source>
        <translation>the option --%1 cannot be given on the command line: the configuration file has lines ([line …] sections); write %1 in the section of each line</translation>
    </message>
    <message>
        <source>键 &quot;%1&quot; 属于整个服务，应写在第一个段之前</source>
        <translation>the key &quot;%1&quot; is the whole service&apos;s: write it before the first section</translation>
    </message>
    <message>
        <source>选项 --%1 的值 &quot;%2&quot; 无效，应为 地址:端口，如 127.0.0.1:9101 或 [::1]:9101</source>
        <translation>the value &quot;%2&quot; of option --%1 is not valid: address:port is needed, such as 127.0.0.1:9101 or [::1]:9101</translation>
    </message>
    <message>
        <source>选项 --%1 的值 &quot;%2&quot; 无效：广播或组播地址上无法监听</source>
        <translation>the value &quot;%2&quot; of --%1 is not valid: nothing can listen on a broadcast or multicast address</translation>
    </message>
    <message>
        <source>线路 %1 和 %2 的网关用同一个地址 %3：每条线路须有自己的 gateway-listen</source>
        <translation>the gateways of the lines %1 and %2 use one address %3: each line needs a gateway-listen of its own</translation>
    </message>
    <message>
        <source>选项 --gateway-allow-write 需要 --gateway-listen</source>
        <translation>the option --gateway-allow-write needs --gateway-listen</translation>
    </message>
    <message>
        <source>用法: co2serve [选项]（co2ctl serve [选项] 与之相同）
长期运行：轮询一条串口线上的每个传感器，把读数发布到 MQTT（含 Home Assistant 自动发现）
和 Prometheus。线上同一时间只有一个请求；不应答的传感器只耽误它自己的超时。

串口与轮询:
  --port P              串口: COMn 或设备路径（如 /dev/serial/by-id/...）；缺省为 comm.set 的串口
  --baud B              波特率（缺省为 comm.set 的波特率，否则 9600）
  --settings-dir DIR    在 DIR 中找 comm.set 和 COMn 链接
  --address LIST        设备地址: 1,2,5、1-10 或混合（1-247，缺省 1）
  --function F          读功能码 3 或 4（缺省 3）
  --interval MS         每轮（所有地址各读一次）的周期 10-3600000 毫秒（缺省 10000）；
                        一轮超过周期时下一轮立即开始
  --timeout MS          等待应答的时间 10-60000 毫秒（缺省 1000）
  --retries N           无应答或应答有误时重发的次数 0-100（缺省 0）
                        连续 3 轮没有正常应答的传感器离线，此后每 2、4、8… 轮才问一次，
                        至少每 5 分钟一次；一有正常应答或串口恢复，下一轮就问

读数:
  --valid-range MIN-MAX 有效读数的范围 0-65535（缺省 1-65534）；范围外的读数不发布，
                        计为 implausible
  --warmup S            传感器上线（或服务启动）后 S 秒内的读数不发布（0-86400，缺省 0）
  --stuck-after N       连续 N 次读数相同时在诊断中标为 &quot;stuck&quot;（2-1000000；缺省不检查）

MQTT（给出 --mqtt-host 时启用）:
  --mqtt-host HOST      代理的主机名或地址
  --mqtt-port N         端口（缺省 1883，TLS 时 8883）
  --mqtt-client-id ID   客户端标识（缺省 co2ctl-&lt;节点名&gt;）
  --mqtt-user USER      用户名
  --mqtt-password-file F  密码文件（第一行为密码；文件不得让其他用户读写）；
                        密码不从命令行或配置文件读取
  --mqtt-cafile F       CA 证书：给出时用 TLS 连接并校验代理的证书和主机名
  --mqtt-cert F         客户端证书（与 --mqtt-key 一起）
  --mqtt-key F          客户端私钥（文件不得让其他用户读写）
  --mqtt-qos 0|1        发布的 QoS（缺省 1）
  --mqtt-topic BASE     主题前缀（缺省 co2panel/&lt;主机名&gt;）
  --ha-prefix P         Home Assistant 自动发现前缀（缺省 homeassistant）
  --no-ha               不发布 Home Assistant 自动发现配置
  --mqtt-allow-write    接受 MQTT 上的校准命令（BASE/地址/calibration/set 加
                        confirm，60 秒内确认；缺省不接受）
  --mqtt-payload plain|json  读数的格式：plain 为 612，json 为
                        {&quot;co2_ppm&quot;:612,&quot;time&quot;:&quot;&lt;UTC 读取时间&gt;&quot;}（缺省 plain）

Prometheus:
  --metrics-listen A:P  在 地址:端口 上提供 /metrics（如 127.0.0.1:9101；缺省不提供）

Modbus TCP 网关（给出 --gateway-listen 时启用；无登录，只放在本机或可信网络上）:
  --gateway-listen A:P  在 地址:端口 上把线路作为 Modbus TCP 服务提供给其他程序
                        （如 127.0.0.1:1502；窗口和 co2ctl 用 tcp://127.0.0.1:1502）
  --gateway-clients N   最多同时 N 个连接（1-1000，缺省 8）
  --gateway-idle-timeout S  关闭 S 秒（1-3600，缺省 60）无请求的连接
  --gateway-allow-write 经网关写寄存器、改地址、读地址和广播（缺省只许读）

其他:
  --config FILE         从 INI 文件读选项（键名即长选项名，如 mqtt-host = localhost）；
                        命令行上的选项优先；每个 [line 名称] 段是一条线路，
                        一个服务轮询多条线路（见 man co2serve）
  --verbose             另外输出串口和 MQTT 的每条通信
  --language zh|en      有译文的消息用 zh (中文) 或 en (英文)（只在命令行上）
  --help, -h            本说明
  --version             版本

标准错误上每次状态变化输出一行（传感器在线/离线、代理连接/断开、串口断开/恢复）；
一轮可能超过 --interval 时，启动时说明一次。
SIGINT / SIGTERM / SIGHUP / SIGQUIT: 发布 offline 后正常退出（状态 0）；SIGUSR1、SIGUSR2、
SIGALRM 被忽略。

退出状态:
  0  正常停止
  1  用法错误（选项、配置文件、密码或证书文件）
  2  启动时无法打开串口
  7  启动时无法连接 MQTT 代理（或代理拒绝登录），或无法在 --metrics-listen
     或 --gateway-listen 上监听

示例:
  co2serve --port /dev/ttyUSB0 --address 1-3 --mqtt-host localhost
  co2serve --config /etc/co2panel/serve.conf

完整说明: man co2serve，或 /usr/share/doc/co2panel/service.md
</source>
        <translation>Usage: co2serve [options] (co2ctl serve [options] is the same)
Runs until stopped: polls every sensor on one serial line and publishes the readings to MQTT
(with Home Assistant discovery) and Prometheus. One request on the line at a time; a sensor
that does not answer delays only its own time-out.

Line and polling:
  --port P              the port: COMn or a device path (such as /dev/serial/by-id/...);
                        by default the port in comm.set
  --baud B              baud rate (by default the rate in comm.set, else 9600)
  --settings-dir DIR    find comm.set and the COMn links in DIR
  --address LIST        device addresses: 1,2,5, 1-10 or both (1-247, default 1)
  --function F          read function code 3 or 4 (default 3)
  --interval MS         the period of a round (each address read once), 10-3600000 ms
                        (default 10000); a round longer than that starts the next at once
  --timeout MS          how long to wait for a reply, 10-60000 ms (default 1000)
  --retries N           how often to send again after no reply or a wrong one, 0-100
                        (default 0)
                        a sensor without a good reply in 3 rounds in a row is offline; it is
                        then asked every 2nd, 4th, 8th ... round, at least once in 5 minutes;
                        at the next round again after a good reply or once the port is back

Readings:
  --valid-range MIN-MAX the valid readings, 0-65535 (default 1-65534); a reading outside is
                        not published and is counted as implausible
  --warmup S            hold back the readings of the first S seconds after a sensor comes
                        online (or the service starts) (0-86400, default 0)
  --stuck-after N       flag &quot;stuck&quot; in the diagnostics after N equal readings in a row
                        (2-1000000; not checked by default)

MQTT (on when --mqtt-host is given):
  --mqtt-host HOST      the broker&apos;s host name or address
  --mqtt-port N         its port (default 1883, with TLS 8883)
  --mqtt-client-id ID   client id (default co2ctl-&lt;node name&gt;)
  --mqtt-user USER      user name
  --mqtt-password-file F  password file (the password on its first line; other users may
                        neither read nor write it); the password is never read from the
                        command line or the configuration file
  --mqtt-cafile F       CA certificate: given, the connection uses TLS and checks the
                        broker&apos;s certificate and host name
  --mqtt-cert F         client certificate (with --mqtt-key)
  --mqtt-key F          client private key (other users may neither read nor write it)
  --mqtt-qos 0|1        the QoS of what is published (default 1)
  --mqtt-topic BASE     topic prefix (default co2panel/&lt;host name&gt;)
  --ha-prefix P         Home Assistant discovery prefix (default homeassistant)
  --no-ha               publish no Home Assistant discovery configuration
  --mqtt-allow-write    take calibration commands over MQTT (BASE/address/calibration/set
                        and a confirm within 60 s; off by default)
  --mqtt-payload plain|json  the form of a reading: plain is 612, json is
                        {&quot;co2_ppm&quot;:612,&quot;time&quot;:&quot;&lt;UTC time it was read&gt;&quot;} (default plain)

Prometheus:
  --metrics-listen A:P  serve /metrics on address:port (such as 127.0.0.1:9101; default
                        none)

Modbus TCP gateway (on when --gateway-listen is given; no login: keep it on loopback or a
trusted network):
  --gateway-listen A:P  share the line as a Modbus TCP server on address:port with other
                        programs (such as 127.0.0.1:1502; the window and co2ctl use
                        tcp://127.0.0.1:1502)
  --gateway-clients N   at most N connections at once (1-1000, default 8)
  --gateway-idle-timeout S  close a connection that asked nothing for S seconds (1-3600,
                        default 60)
  --gateway-allow-write allow register writes, the address change and read and broadcasts
                        through the gateway (reads only by default)

Other:
  --config FILE         read options from an INI file (keys are the long option names, such
                        as mqtt-host = localhost); options on the command line win; each
                        [line NAME] section is a line, one service polling several lines
                        (see man co2serve)
  --verbose             also print every message on the line and to and from MQTT
  --language zh|en      the language of the messages: zh (Chinese) or en (English) (on the
                        command line only)
  --help, -h            this text
  --version             the version

One line on standard error for every change of state (a sensor online or offline, the broker
connected or lost, the line lost or back); and once at the start when a round may take longer
than --interval.
SIGINT / SIGTERM / SIGHUP / SIGQUIT: publishes offline, then ends normally (status 0);
SIGUSR1, SIGUSR2 and SIGALRM are ignored.

Exit status:
  0  stopped normally
  1  usage error (options, configuration file, password or certificate files)
  2  the port cannot be opened at the start
  7  the MQTT broker cannot be reached at the start (or refuses the login), or
     --metrics-listen or --gateway-listen cannot be listened on

Examples:
  co2serve --port /dev/ttyUSB0 --address 1-3 --mqtt-host localhost
  co2serve --config /etc/co2panel/serve.conf

Full description: man co2serve, or /usr/share/doc/co2panel/service.md
</translation>
    </message>
</context>
<context>
    <name>Service</name>
    <message>
        <source>无法在 %1 上提供指标：%2</source>
        <translation>cannot serve metrics on %1: %2</translation>
    </message>
    <message>
        <source>Prometheus 指标: http://%1/metrics</source>
        <translation>Prometheus metrics: http://%1/metrics</translation>
    </message>
    <message>
        <source>MQTT 无法启动：%1</source>
        <translation>MQTT cannot start: %1</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>stopping</translation>
    </message>
    <message>
        <source>MQTT 已连接 %1</source>
        <translation>MQTT connected to %1</translation>
    </message>
    <message>
        <source>MQTT 无法连接 %1：%2</source>
        <translation>MQTT cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>MQTT 重连 %1 未成功：%2；继续重试</source>
        <translation>MQTT reconnecting to %1 failed: %2; trying again</translation>
    </message>
    <message>
        <source>MQTT 与 %1 的连接在 %2 秒后断开：%3；轮询继续，%4 秒后重连</source>
        <translation>MQTT connection to %1 lost after %2 s: %3; polling goes on, reconnecting in %4 s</translation>
    </message>
    <message>
        <source>MQTT 连接不久即断开：也许另有客户端用同一客户端标识（%1），或代理拒收了过大的消息（max_packet_size）</source>
        <translation>the MQTT connection ended soon after it was made: perhaps another client uses the same client id (%1), or the broker refused a message that is too large (max_packet_size)</translation>
    </message>
    <message>
        <source>MQTT 无法发布 %1：%2</source>
        <translation>MQTT cannot publish %1: %2</translation>
    </message>
</context>
<context>
    <name>SettingsFolder</name>
    <message>
        <source>设置文件夹 %1 不存在</source>
        <translation>The settings folder %1 does not exist</translation>
    </message>
    <message>
        <source>设置文件夹 %1 不是文件夹（是%2）</source>
        <translation>The settings folder %1 is not a folder (a %2)</translation>
    </message>
</context>
<context>
    <name>SiteLine</name>
    <message>
        <source>正常</source>
        <translation>good</translation>
    </message>
    <message>
        <source>无应答</source>
        <translation>no reply</translation>
    </message>
    <message>
        <source>CRC错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>异常应答</source>
        <translation>exception</translation>
    </message>
    <message>
        <source>非本请求的应答</source>
        <translation>mismatched reply</translation>
    </message>
    <message>
        <source>读数超出有效范围</source>
        <translation>a reading outside the valid range</translation>
    </message>
    <message>
        <source>串口 %1 已打开（%2 波特），轮询地址 %3，每 %4 毫秒一轮</source>
        <translation>port %1 open (%2 baud), polling addresses %3, a round every %4 ms</translation>
    </message>
    <message>
        <source>一轮最长可能需要 %1 毫秒（%2 个地址 × 超时 %3 毫秒 × %4 次 + 线上传输 %5 毫秒），超过轮询周期 %6 毫秒：不应答的传感器会使一轮超时</source>
        <translation>a round may take up to %1 ms (%2 addresses × time-out %3 ms × %4 attempts + %5 ms on the wire), longer than the interval of %6 ms: sensors that do not answer make the rounds overrun</translation>
    </message>
    <message>
        <source>地址 %1 在线（%2 ppm）</source>
        <translation>address %1 online (%2 ppm)</translation>
    </message>
    <message>
        <source>地址 %1 离线：连续 %2 次没有正常应答（最近一次：%3）</source>
        <translation>address %1 offline: no good reply %2 times in a row (the last: %3)</translation>
    </message>
    <message>
        <source>线路 %1 断开：%2；所有地址离线，自动重连（%3 秒起，加倍到最长 %4 秒一次）</source>
        <translation>line %1 lost: %2; every address offline, connecting again (after %3 s, doubling up to every %4 s)</translation>
    </message>
    <message>
        <source>串口 %1 断开：%2；所有地址离线，每 %3 秒尝试重新打开</source>
        <translation>port %1 lost: %2; every address offline, reopening tried every %3 s</translation>
    </message>
    <message>
        <source>串口 %1 已恢复，继续轮询</source>
        <translation>port %1 back, polling again</translation>
    </message>
    <message>
        <source>无法在 %1 上提供 Modbus TCP 网关：%2</source>
        <translation>the Modbus TCP gateway cannot listen on %1: %2</translation>
    </message>
    <message>
        <source>Modbus TCP 网关: %1</source>
        <translation>Modbus TCP gateway: %1</translation>
    </message>
    <message>
        <source>无法写 %1：%2</source>
        <translation>cannot write %1: %2</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>未选择串口</source>
        <translation>No port selected</translation>
    </message>
    <message>
        <source>%1 未打开</source>
        <translation>%1 not open</translation>
    </message>
    <message>
        <source>%1 %2 已打开</source>
        <translation>%1 %2 open</translation>
    </message>
    <message>
        <source>通信记录</source>
        <translation>Traffic</translation>
    </message>
    <message>
        <source>打开通信记录 (Ctrl+L)</source>
        <translation>Open the traffic record (Ctrl+L)</translation>
    </message>
    <message>
        <source>尚未发送请求</source>
        <translation>No request sent yet</translation>
    </message>
    <message>
        <source>请求 %1  正常 %2  迟到 %3  无应答 %4  CRC错误 %5  异常 %6  不符 %7</source>
        <translation>Sent %1  OK %2  Late %3  None %4  CRC %5  Exc. %6  Other %7</translation>
    </message>
    <message>
        <source>%1 已连接（波特率由串口服务器设定）</source>
        <translation>%1 connected (the baud rate is set in the serial server)</translation>
    </message>
</context>
<context>
    <name>Sweep</name>
    <message>
        <source>设备已断开</source>
        <translation>the device went away</translation>
    </message>
</context>
<context>
    <name>TlsFiles</name>
    <message>
        <source>CA 证书</source>
        <translation>CA certificate</translation>
    </message>
    <message>
        <source>客户端证书</source>
        <translation>client certificate</translation>
    </message>
    <message>
        <source>私钥文件</source>
        <translation>private key file</translation>
    </message>
    <message>
        <source>%1 %2 中没有 PEM 格式的证书</source>
        <translation>%1 %2 holds no PEM certificate</translation>
    </message>
    <message>
        <source>%1 %2 中没有 PEM 格式的私钥（或私钥有口令）</source>
        <translation>%1 %2 holds no PEM private key (or the key has a passphrase)</translation>
    </message>
    <message>
        <source>%1 %2 与客户端证书 %3 不配对</source>
        <translation>%1 %2 does not belong to the client certificate %3</translation>
    </message>
</context>
<context>
    <name>TrafficRecorder</name>
    <message>
        <source>发</source>
        <comment>sent</comment>
        <translation>TX</translation>
    </message>
    <message>
        <source>收</source>
        <comment>received</comment>
        <translation>RX</translation>
    </message>
    <message>
        <source>扫描 %1</source>
        <translation>Scan: %1</translation>
    </message>
    <message>
        <source>设备已断开</source>
        <translation>Device disconnected</translation>
    </message>
    <message>
        <source>设备已重新接入，串口已重新打开</source>
        <translation>Device back, port open again</translation>
    </message>
</context>
<context>
    <name>TrafficWindow</name>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>通信记录 — %1</source>
        <translation>Traffic record — %1</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>保存…</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>已保存 %1 行到 %2</source>
        <translation>Lines saved to %2: %1</translation>
    </message>
    <message>
        <source>无法保存到 %1: %2（原文件未改动）</source>
        <translation>Cannot save to %1: %2 (the file there is unchanged)</translation>
    </message>
    <message>
        <source>无法保存到 %1: %2</source>
        <translation>Cannot save to %1: %2</translation>
    </message>
    <message>
        <source>保存通信记录</source>
        <translation>Save the traffic record</translation>
    </message>
    <message>
        <source>文本文件 (*.txt);;所有文件 (*)</source>
        <translation>Text files (*.txt);;All files (*)</translation>
    </message>
</context>
<context>
    <name>TrendView</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>尚无读数</source>
        <translation>No readings yet</translation>
    </message>
    <message>
        <source>当前 %1 ppm   最小 %2   最大 %3   平均 %4</source>
        <translation>Now %1 ppm   Min %2   Max %3   Mean %4</translation>
    </message>
</context>
<context>
    <name>WindowLayout</name>
    <message>
        <source>数据采集通讯状态指示</source>
        <translation>Communication status</translation>
    </message>
    <message>
        <source>MODBUS设置</source>
        <translation>Modbus settings</translation>
    </message>
    <message>
        <source>设备地址</source>
        <translation variants="yes">
            <lengthvariant>Device address</lengthvariant>
            <lengthvariant>Address</lengthvariant>
        </translation>
    </message>
    <message>
        <source>功 能 码</source>
        <translation variants="yes">
            <lengthvariant>Function code</lengthvariant>
            <lengthvariant>Function</lengthvariant>
        </translation>
    </message>
    <message>
        <source>超始地址</source>
        <translation variants="yes">
            <lengthvariant>Start address</lengthvariant>
            <lengthvariant>Start</lengthvariant>
        </translation>
    </message>
    <message>
        <source>数据长度</source>
        <translation variants="yes">
            <lengthvariant>Data length</lengthvariant>
            <lengthvariant>Length</lengthvariant>
        </translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Port settings</translation>
    </message>
    <message>
        <source>串口号</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation variants="yes">
            <lengthvariant>Baud rate</lengthvariant>
            <lengthvariant>Baud</lengthvariant>
        </translation>
    </message>
    <message>
        <source>保存设置</source>
        <translation variants="yes">
            <lengthvariant>Save settings</lengthvariant>
            <lengthvariant>Save</lengthvariant>
        </translation>
    </message>
    <message>
        <source>观察窗</source>
        <translation>Reading</translation>
    </message>
    <message>
        <source>二氧化碳</source>
        <translation variants="yes">
            <lengthvariant>Carbon dioxide</lengthvariant>
            <lengthvariant>CO2</lengthvariant>
        </translation>
    </message>
    <message>
        <source>运行状态指示</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>误码率</source>
        <translation>Replies received</translation>
    </message>
    <message>
        <source>测试统计</source>
        <translation>Queries sent</translation>
    </message>
    <message>
        <source>参数</source>
        <translation>Parameters</translation>
    </message>
    <message>
        <source>CO2误差校正</source>
        <translation variants="yes">
            <lengthvariant>CO2 correction</lengthvariant>
            <lengthvariant>Correction</lengthvariant>
        </translation>
    </message>
    <message>
        <source>读出</source>
        <translation>Read</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Set</translation>
    </message>
    <message>
        <source>值范围为：1-1000,默认500</source>
        <translation>Range: 1-1000, default 500</translation>
    </message>
    <message>
        <source>设备地址修改操作</source>
        <translation>Change device address</translation>
    </message>
    <message>
        <source>将地址       改为</source>
        <extracomment>The old-address box lies over the blanks, the new one after the text: keep both words clear of the boxes.</extracomment>
        <translation>Change      to</translation>
    </message>
    <message>
        <source>执行</source>
        <translation>Execute</translation>
    </message>
    <message>
        <source>读地址</source>
        <translation>Read address</translation>
    </message>
    <message>
        <source>地址值范围为：1-249</source>
        <translation variants="yes">
            <lengthvariant>Address range: 1-249</lengthvariant>
            <lengthvariant>Addresses: 1-249</lengthvariant>
        </translation>
    </message>
    <message>
        <source>数据查询操作</source>
        <translation>Data query</translation>
    </message>
    <message>
        <source>定时时长(ms)</source>
        <translation variants="yes">
            <lengthvariant>Timer period (ms)</lengthvariant>
            <lengthvariant>Period (ms)</lengthvariant>
        </translation>
    </message>
    <message>
        <source>单次</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>循环</source>
        <translation>Cycle</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>主动上传模式</source>
        <translation variants="yes">
            <lengthvariant>Active upload mode</lengthvariant>
            <lengthvariant>Active upload</lengthvariant>
        </translation>
    </message>
    <message>
        <source>二次开发命令观察窗口</source>
        <translation>Command monitor for developers</translation>
    </message>
    <message>
        <source>发送命令:</source>
        <translation variants="yes">
            <lengthvariant>Sent command:</lengthvariant>
            <lengthvariant>Sent:</lengthvariant>
        </translation>
    </message>
    <message>
        <source>接收命令:</source>
        <translation variants="yes">
            <lengthvariant>Received command:</lengthvariant>
            <lengthvariant>Received:</lengthvariant>
        </translation>
    </message>
    <message>
        <source>VQ27D43二氧化碳传感器</source>
        <translation>VQ27D43 CO2 sensor</translation>
    </message>
</context>
</TS>
