#pragma once
// The MQ adaptive binary arithmetic decoder shared by the JBIG2 and JPEG 2000 decoders.
//
// A plain value record: callers embed it and own the context bytes they pass to Decode (bits
// 0..6 the state index, bit 7 the more probable symbol; a zero byte is the initial state).
// Init shares the caller's byte array (no copy) and reads only inside the given range; reads
// past its end, and a marker (0xFF followed by a byte above 0x8F), feed 0xFF bytes instead.
// Never raises and never allocates. One thread at a time per decoder.

#include <QByteArray>

#include <cstdint>

// The 47-state probability estimation table: Qe, the next state after an MPS and after an
// LPS, and whether an LPS switches the MPS.
extern const uint32_t kMqQe[47];
extern const uint8_t kMqNmps[47];
extern const uint8_t kMqNlps[47];
extern const uint8_t kMqSwitch[47];

struct TpdfMqDecoder {
  QByteArray FData;
  int32_t FPos = 0;
  int32_t FEnd = 0;
  uint32_t FA = 0;
  uint32_t FC = 0;
  int32_t FCT = 0;

  // Starts decoding the bytes AStart .. AStart + ALength - 1 of AData (clamped to the array).
  // Contexts are not touched; may be called again to restart on another range.
  void Init(const QByteArray& AData, int32_t AStart, int32_t ALength);

  // Decodes one decision in the context ACx and updates the context.
  inline int32_t Decode(uint8_t& ACx);

private:
  const uint8_t* FBytes = nullptr;  // FData's bytes, cached for the inner loop

  uint32_t ByteAt(int32_t AIndex) const { return AIndex < FEnd ? FBytes[AIndex] : 0xFFu; }
  void ByteIn();
  inline void Renormalise();
};

inline void TpdfMqDecoder::ByteIn()
{
  // FPos is always below FEnd or equal to it; bytes at or past FEnd read as 0xFF.
  if (ByteAt(FPos) == 0xFF) {
    const uint32_t b1 = ByteAt(FPos + 1);
    if (b1 > 0x8F) {
      FC += 0xFF00;
      FCT = 8;
    } else {
      ++FPos;
      FC += b1 << 9;
      FCT = 7;
    }
  } else {
    ++FPos;
    FC += ByteAt(FPos) << 8;
    FCT = 8;
  }
}

inline void TpdfMqDecoder::Renormalise()
{
  do {
    if (FCT == 0) ByteIn();
    FA <<= 1;
    FC <<= 1;
    --FCT;
  } while ((FA & 0x8000) == 0);
}

inline int32_t TpdfMqDecoder::Decode(uint8_t& ACx)
{
  const uint32_t i = ACx & 0x7F;
  const int32_t mps = ACx >> 7;
  const uint32_t qe = kMqQe[i];
  int32_t d;
  FA -= qe;
  if ((FC >> 16) < qe) {
    if (FA < qe) {
      d = mps;
      ACx = uint8_t(mps << 7 | kMqNmps[i]);
    } else {
      d = 1 - mps;
      ACx = uint8_t((kMqSwitch[i] ? d : mps) << 7 | kMqNlps[i]);
    }
    FA = qe;
    Renormalise();
    return d;
  }
  FC -= qe << 16;
  if (FA & 0x8000) return mps;
  if (FA < qe) {
    d = 1 - mps;
    ACx = uint8_t((kMqSwitch[i] ? d : mps) << 7 | kMqNlps[i]);
  } else {
    d = mps;
    ACx = uint8_t(mps << 7 | kMqNmps[i]);
  }
  Renormalise();
  return d;
}
