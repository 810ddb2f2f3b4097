#include "terminal/DevicePresets.h"

// clang-format off
const DevicePreset kDevicePresets[kDeviceCount] = {
    // name                 baud     bits  parity  flow check mon  FUP    HART   CR     new    text     tail    hex
    {"Direkt, 9600, 8N1",   br9600,  db8,  paNone, 1,   -1,   -1,  false, false, true,  false, "",      "",     false},
    {"FTL, 4800, 8N1",      br4800,  db8,  paNone, 0,    5,   -1,  false, false, false, true,  "002NL", "",     false},
    {"IEC, 4800, 7E1",      br4800,  db7,  paEven, 0,    1,   -1,  false, false, false, true,  "/?!",   "\r\n", false},
    {"RAZe",                br9600,  db8,  paNone, 0,    6,    4,  false, false, true,  true,  "",      "",     true},
    {"VER910",              br9600,  db8,  paEven, 2,    3,   -1,  false, false, true,  false, "",      "",     false},
    {"VER910, Modem",       br38400, db8,  paNone, 2,    3,   -1,  false, false, true,  false, "",      "",     false},
    {"MRG2200",             br9600,  db8,  paEven, 0,   -1,   -1,  false, false, true,  false, "",      "",     false},
    {"DSfG-DFÜ",            br9600,  db7,  paEven, 0,   -1,   -1,  false, false, true,  false, "",      "",     false},
    {"DSfG-DFÜ, Modem",     br38400, db8,  paNone, 1,   -1,   -1,  false, false, true,  false, "",      "",     false},
    {"DSfG-DFÜ, DDK",       br38400, db8,  paEven, 0,   -1,   -1,  false, false, true,  false, "",      "",     false},
    {"LAKS",                br9600,  db7,  paEven, 0,    1,   -1,  false, false, true,  false, "",      "",     false},
    {"FUP",                 br9600,  db8,  paNone, 0,   -1,   -1,  true,  false, true,  false, "",      "",     false},
    {"HART",                br1200,  db8,  paOdd,  0,   -1,   -1,  false, true,  true,  false, "",      "",     false},
    {"CardReader",          br38400, db8,  paNone, 1,    4,   -1,  false, false, true,  true,  "",      "",     true},
};
// clang-format on
