#pragma once
// The marker codes (the byte after 0xFF) the JFIF writer emits and the
// marker reader recognises.

namespace ostrel::jpeg {

enum marker_code : int {
    M_SOF0 = 0xC0, M_SOF1 = 0xC1, M_SOF2 = 0xC2, M_SOF3 = 0xC3, M_DHT = 0xC4, M_SOF5 = 0xC5, M_SOF6 = 0xC6,
    M_SOF7 = 0xC7, M_JPG = 0xC8, M_SOF9 = 0xC9, M_SOF10 = 0xCA, M_SOF11 = 0xCB, M_DAC = 0xCC, M_SOF13 = 0xCD,
    M_SOF14 = 0xCE, M_SOF15 = 0xCF, M_RST0 = 0xD0, M_RST7 = 0xD7, M_SOI = 0xD8, M_EOI = 0xD9, M_SOS = 0xDA,
    M_DQT = 0xDB, M_DRI = 0xDD, M_APP0 = 0xE0, M_COM = 0xFE, M_TEM = 0x01,
};

}  // namespace ostrel::jpeg
