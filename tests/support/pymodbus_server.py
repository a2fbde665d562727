"""A Modbus TCP server of pymodbus on 127.0.0.1, for the tests: a server that is not ours.

usage: /usr/bin/python3 pymodbus_server.py PORT UNITS
PORT: the port to listen on, 0 for any free one.
UNITS: JSON, the registers of each unit id from address 0, such as
       {"1": {"holding": [742, 235, 450], "input": [742]}}
Prints "listening on PORT" once it accepts connections; SIGTERM or SIGINT ends it.
Exit status 3 when pymodbus cannot be imported.
"""

import asyncio
import json
import signal
import sys

try:
    from pymodbus.datastore import (
        ModbusSequentialDataBlock,
        ModbusServerContext,
        ModbusSlaveContext,
    )
    from pymodbus.server.async_io import ModbusTcpServer
except ImportError as error:
    print(f"pymodbus cannot be imported: {error}", file=sys.stderr)
    sys.exit(3)


def registers(values):
    return ModbusSequentialDataBlock(0, list(values) or [0])


def context(units):
    slaves = {
        int(unit): ModbusSlaveContext(
            hr=registers(table.get("holding", [])),
            ir=registers(table.get("input", [])),
            zero_mode=True,  # register n is address n, as on the wire
        )
        for unit, table in units.items()
    }
    return ModbusServerContext(slaves=slaves, single=False)


async def serve_until_stopped(context, port):
    """Serves the context on 127.0.0.1:port until SIGTERM or SIGINT."""
    server = ModbusTcpServer(context, address=("127.0.0.1", port), allow_reuse_address=True)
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


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    asyncio.run(serve_until_stopped(context(json.loads(sys.argv[2])), int(sys.argv[1])))
