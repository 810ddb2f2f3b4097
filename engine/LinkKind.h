#pragma once
#include <cstdint>

// The line the terminal runs on; the values are those the settings file keeps ("Ethernet").
enum class LinkKind : uint8_t { Serial = 0, TcpClient = 1, TcpServer = 2 };
