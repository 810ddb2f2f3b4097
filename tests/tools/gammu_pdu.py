#!/usr/bin/python3
# Makes SMS-DELIVER PDUs with Gammu, an encoder independent of the program. Each argument is a
# message text (UTF-8); each output line is the PDU in hex, a tab, and the text in code page 1252
# in hex, for the test to compare with what it reads from the PDU.
import binascii
import datetime
import sys

import gammu

for text in sys.argv[1:]:
    sms = {
        'Number': '+491701234567',
        'SMSC': {'Number': '+491710760000', 'Location': 0, 'Validity': 'NA'},
        'Text': text,
        'Type': 'Deliver',
        'Coding': 'Default_No_Compression',
        'DateTime': datetime.datetime(2024, 12, 7, 13, 45, 30),
        'Folder': 1, 'Location': 1, 'State': 'Read', 'InboxFolder': 1,
    }
    pdu = gammu.EncodePDU(sms, 'Deliver')
    print(binascii.hexlify(pdu).decode().upper() + '\t' + binascii.hexlify(text.encode('cp1252')).decode())
