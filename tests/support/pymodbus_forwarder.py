"""pymodbus as a Modbus TCP to RTU forwarder, as its own examples make one: a TCP server whose
data store is a RemoteSlaveContext over its serial client. A peer gateway beside ours in the benchmarks.

usage: /usr/bin/python3 pymodbus_forwarder.py PORT DEVICE BAUD UNITS
PORT: the port to listen on at 127.0.0.1, 0 for any free one; DEVICE: the serial line;
UNITS: the device addresses to forward, such as 1,2,3.
Prints "listening on PORT" once it accepts connections; SIGTERM or SIGINT ends it.
Exit status 3 when pymodbus cannot be imported.
"""

import asyncio
import signal
import sys

try:
    from pymodbus.client import ModbusSerialClient
    from pymodbus.datastore import ModbusServerContext
    from pymodbus.datastore.remote import RemoteSlaveContext
    from pymodbus.server.async_io import ModbusTcpServer
except ImportError as error:
    print(f"pymodbus cannot be imported: {error}", file=sys.stderr)
    sys.exit(3)


async def serve(port, device, baud, units):
    client = ModbusSerialClient(method="rtu", port=device, baudrate=baud, timeout=1)
    client.connect()
    slaves = {unit: RemoteSlaveContext(client, unit=unit) for unit in units}
    server = ModbusTcpServer(
        ModbusServerContext(slaves=slaves, single=False),
        address=("127.0.0.1", port),
        allow_reuse_address=True,
    )
    running = asyncio.create_task(server.serve_forever())
    await server.serving
    print(f"listening on {server.server.sockets[0].getsockname()[1]}", flush=True)
    stop = asyncio.Event()
    loop = asyncio.get_running_loop()
    for stop_signal in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(stop_signal, stop.set)
    await stop.wait()
    await server.shutdown()
    running.cancel()
    client.close()


if __name__ == "__main__":
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    asyncio.run(
        serve(
            int(sys.argv[1]),
            sys.argv[2],
            int(sys.argv[3]),
            [int(unit) for unit in sys.argv[4].split(",")],
        )
    )
