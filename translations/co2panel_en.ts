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
        <source>等待应答 MS 毫秒 (10–60000，默认 1000)，过后算作无应答。</source>
        <translation>Wait MS milliseconds for a reply (10–60000, default 1000); after that it counts as no reply.</translation>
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
        <source>--language 需要 zh 或 en</source>
        <translation>--language needs zh or en</translation>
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
</context>
<context>
    <name>RequestSteps</name>
    <message>
        <source>打开串口出错，请确定串口是否已被占用</source>
        <translation>Cannot open the serial port; is it in use by another program?</translation>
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
