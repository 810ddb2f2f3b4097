"""A Modbus RTU server (pymodbus) on a serial device, as the RAZe corrector's Modbus side.

Usage: raze_modbus_server.py DEVICE UNIT REGISTERS
REGISTERS are comma-separated 16-bit values in hex, held from register 1 on. The server
prints "ready" once it listens and runs until it is killed.
"""
import logging
import sys

from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer
from pymodbus.transaction import ModbusRtuFramer

device, unit, registers = sys.argv[1], int(sys.argv[2]), sys.argv[3]
values = [int(v, 16) for v in registers.split(",") if v]
logging.basicConfig(level=logging.ERROR)
# zero_mode: the register number of a request addresses the block directly.
block = ModbusSequentialDataBlock(1, values)
slave = ModbusSlaveContext(hr=block, zero_mode=True)
context = ModbusServerContext(slaves={unit: slave}, single=False)
print("ready", flush=True)
StartSerialServer(context=context, framer=ModbusRtuFramer, port=device, baudrate=9600, timeout=0.005)
