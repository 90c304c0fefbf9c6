/*
 * Writes the controller type into the buffer as a data record of one byte.
 */
#include "controller/Ctrlctrl.h"

#include "hexbuffer/Tovohex.h"

void CtrlCtrl::Pack(int start, TovoHex& buffer) const {
    HexLine& line = buffer[0];
    line.ByteCount = 1;
    line.Address = start;
    line.RecordType = 0;
    line.Data[0] = static_cast<std::uint8_t>(Type & 0xFF);
}
