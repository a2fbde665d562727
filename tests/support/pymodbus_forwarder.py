"""pymodbus as a Modbus TCP to RTU forwarder, as its own examples make one: a TCP server whose
data store is a RemoteSlaveContext over its serial client. A peer gateway beside ours in the benchmarks.

usage: /usr/bin/python3 pymodbus_forwarder.py PORT DEVICE BAUD UNITS
PORT: the port to listen on at 127.0.0.1, 0 for any free one; DEVICE: the serial line;
UNITS: the device addresses to forward, such as 1,2,3.
Prints "listening on PORT" once it accepts connections; SIGTERM or SIGINT ends it.
Exit status 3 when pymodbus cannot be imported.
"""

import asyncio
import sys

from pymodbus_server import serve_until_stopped  # exits 3 without pymodbus

from pymodbus.client import ModbusSerialClient
from pymodbus.datastore import ModbusServerContext
from pymodbus.datastore.remote import RemoteSlaveContext


async def serve(port, device, baud, units):
    client = ModbusSerialClient(method="rtu", port=device, baudrate=baud, timeout=1)
    client.connect()
    slaves = {unit: RemoteSlaveContext(client, unit=unit) for unit in units}
    await serve_until_stopped(ModbusServerContext(slaves=slaves, single=False), port)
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
