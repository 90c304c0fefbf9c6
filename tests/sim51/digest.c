/*
 * Test firmware for the simulated 8051: reads every parameter block where the
 * adapter's firmware expects it and leaves a digest of what it found in xdata.
 *
 * Parameter area (written by the host while the 8051 is held in reset):
 *   0x1700  axis X1 table, 256 bytes
 *   0x1800  axis Y1 table, 256 bytes
 *   0x1900  axis Y2 table, 256 bytes
 *   0x1A00  axis X2 table, 256 bytes
 *   0x1B00  button map, 16 bytes
 *   0x1B10  SFX1, SFX2
 *   0x1B20  controller type
 *
 * The EZ-USB's RAM is one memory seen both as code and as data, so the X1
 * table is read a second time with MOVC through the code space.
 *
 * Result block at 0x1C00, 16-bit values little-endian. Every CRC is CRC-16
 * with polynomial 0x1021, MSB first, started at 0xFFFF. (A plain sum would not
 * do for the axis tables: each is point-symmetric, so every one sums to
 * 128 * 255.)
 *   +0x00 CRC of X1   +0x02 CRC of Y1   +0x04 CRC of Y2   +0x06 CRC of X2
 *   +0x08 CRC of the button map
 *   +0x0A SFX1        +0x0B SFX2        +0x0C controller type
 *   +0x0E CRC over X1, Y1, Y2, X2, the button map, SFX1, SFX2 and the
 *         controller type, in that order
 *   +0x10 CRC of X1 read as code
 *   +0x1F done marker, written last: 0xD0
 *
 * Linked below 0x1700, with its own variables above 0x1C00, so that neither
 * code nor data can overlap the parameter area.
 */

#include <stdint.h>

#define DONE_MARKER 0xD0

__xdata __at(0x1700) volatile uint8_t axis_x1[256];
__xdata __at(0x1800) volatile uint8_t axis_y1[256];
__xdata __at(0x1900) volatile uint8_t axis_y2[256];
__xdata __at(0x1A00) volatile uint8_t axis_x2[256];
__xdata __at(0x1B00) volatile uint8_t button_map[16];
__xdata __at(0x1B10) volatile uint8_t button_modes[2];
__xdata __at(0x1B20) volatile uint8_t controller_type;

__code __at(0x1700) uint8_t axis_x1_code[256];

__xdata __at(0x1C00) volatile uint16_t result_block_crc[5];
__xdata __at(0x1C0A) volatile uint8_t result_sfx1;
__xdata __at(0x1C0B) volatile uint8_t result_sfx2;
__xdata __at(0x1C0C) volatile uint8_t result_controller;
__xdata __at(0x1C0D) volatile uint8_t result_pad;
__xdata __at(0x1C0E) volatile uint16_t result_crc;
__xdata __at(0x1C10) volatile uint16_t result_code_crc;
__xdata __at(0x1C1F) volatile uint8_t result_done;

static uint16_t crc_update(uint16_t crc, uint8_t b) {
    uint8_t bit;
    crc ^= (uint16_t)b << 8;
    for (bit = 0; bit < 8; ++bit) {
        if (crc & 0x8000)
            crc = (crc << 1) ^ 0x1021;
        else
            crc <<= 1;
    }
    return crc;
}

/* The whole-area CRC runs on across the blocks. */
static uint16_t all_crc;

static uint16_t block_crc(volatile __xdata uint8_t* block, uint16_t length) {
    uint16_t crc = 0xFFFF;
    uint16_t i;
    for (i = 0; i < length; ++i) {
        uint8_t b = block[i];
        crc = crc_update(crc, b);
        all_crc = crc_update(all_crc, b);
    }
    return crc;
}

void main(void) {
    uint16_t i;
    uint16_t crc;

    all_crc = 0xFFFF;
    result_block_crc[0] = block_crc(axis_x1, 256);
    result_block_crc[1] = block_crc(axis_y1, 256);
    result_block_crc[2] = block_crc(axis_y2, 256);
    result_block_crc[3] = block_crc(axis_x2, 256);
    result_block_crc[4] = block_crc(button_map, 16);
    block_crc(button_modes, 2);
    block_crc(&controller_type, 1);
    result_crc = all_crc;
    result_sfx1 = button_modes[0];
    result_sfx2 = button_modes[1];
    result_controller = controller_type;
    result_pad = 0;

    crc = 0xFFFF;
    for (i = 0; i < 256; ++i)
        crc = crc_update(crc, axis_x1_code[i]);
    result_code_crc = crc;

    result_done = DONE_MARKER;
    for (;;)
        ;
}
