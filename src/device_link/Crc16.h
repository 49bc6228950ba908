#pragma once

#include <cstddef>
#include <cstdint>

namespace whisker::link {

// CRC-16/MODBUS (reflected polynomial 0xA001, initial value 0xFFFF, no final XOR): the
// check of every block of a firmware image.
uint16_t Crc16Modbus(const uint8_t* data, size_t size);

}  // namespace whisker::link
