#!/usr/bin/env python3
"""Reference check values for the engine tests, from crcmod.

Reads one hex-encoded byte string per line on stdin and prints, per line, the CRC-16/KERMIT,
CRC-16/CCITT-FALSE and CRC-16/MODBUS of those bytes as four hex digits each.
"""
import sys

import crcmod

kermit = crcmod.mkCrcFun(0x11021, initCrc=0x0000, rev=True, xorOut=0x0000)
ccitt = crcmod.mkCrcFun(0x11021, initCrc=0xFFFF, rev=False, xorOut=0x0000)
modbus = crcmod.mkCrcFun(0x18005, initCrc=0xFFFF, rev=True, xorOut=0x0000)

for line in sys.stdin:
    data = bytes.fromhex(line.strip())
    print("%04X %04X %04X" % (kermit(data), ccitt(data), modbus(data)))
