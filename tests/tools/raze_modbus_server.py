"""A Modbus RTU server (pymodbus) on a serial device, as the RAZe corrector's Modbus side.

Usage: raze_modbus_server.py DEVICE UNIT REGISTERS
REGISTERS are comma-separated 16-bit values in hex, held from register 1 on. The server
prints "ready" once it has the device open and runs until it is killed; it exits with an error
when it cannot open the device.
"""
import asyncio
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartAsyncSerialServer
from pymodbus.transaction import ModbusRtuFramer

device, unit, registers = sys.argv[1], int(sys.argv[2]), sys.argv[3]
values = [int(v, 16) for v in registers.split(",") if v]
logging.basicConfig(level=logging.ERROR)
# zero_mode: the register number of a request addresses the block directly.
block = ModbusSequentialDataBlock(1, values)
slave = ModbusSlaveContext(hr=block, zero_mode=True)
context = ModbusServerContext(slaves={unit: slave}, single=False)


async def serve():
    server = await StartAsyncSerialServer(context=context, framer=ModbusRtuFramer, port=device, baudrate=9600,
                                          timeout=0.005, defer_start=True)
    # Opening the device empties its input: a request sent before that is lost, so "ready"
    # comes only once the device is open.
    await server.start()
    if server.transport is None:
        sys.exit(f"cannot open {device}")
    print("ready", flush=True)
    await server.serve_forever()


asyncio.run(serve())
