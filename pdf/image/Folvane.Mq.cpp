/*
 * Supplies the state tables and the start-up step of the arithmetic decoder. Decode looks up the
 * tables by the low seven bits of a context byte, and Init must run first because it loads the
 * registers that Decode consumes.
 */
#include "pdf/image/Folvane.Mq.h"

// Probability estimation table of the MQ coder (47 states).
const uint32_t kMqQe[47] = {
  0x5601, 0x3401, 0x1801, 0x0AC1, 0x0521, 0x0221, 0x5601, 0x5401, 0x4801, 0x3801,
  0x3001, 0x2401, 0x1C01, 0x1601, 0x5601, 0x5401, 0x5101, 0x4801, 0x3801, 0x3401,
  0x3001, 0x2801, 0x2401, 0x2201, 0x1C01, 0x1801, 0x1601, 0x1401, 0x1201, 0x1101,
  0x0AC1, 0x09C1, 0x08A1, 0x0521, 0x0441, 0x02A1, 0x0221, 0x0141, 0x0111, 0x0085,
  0x0049, 0x0025, 0x0015, 0x0009, 0x0005, 0x0001, 0x5601};

// States 45 and 46 lead back to themselves.
const uint8_t kMqNmps[47] = {
  1,  2,  3,  4,  5,  38, 7,  8,  9,  10, 11, 12, 13, 29, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
  25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 45, 46};

const uint8_t kMqNlps[47] = {
  1,  6,  9,  12, 29, 33, 6,  14, 14, 14, 17, 18, 20, 21, 14, 14, 15, 16, 17, 18, 19, 19, 20, 21,
  22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 46};

const uint8_t kMqSwitch[47] = {
  1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void TpdfMqDecoder::Init(const QByteArray& AData, int32_t AStart, int32_t ALength)
{
  FData = AData;
  // Points into FData's buffer, so FData must be set first.
  FBytes = reinterpret_cast<const uint8_t*>(FData.constData());
  const int64_t size = FData.size();
  const int64_t start = AStart < 0 ? 0 : (AStart > size ? size : AStart);
  // Summed in 64 bits so that a large start plus length cannot overflow.
  int64_t end = int64_t(AStart) + (ALength < 0 ? 0 : ALength);
  if (end > size) end = size;
  if (end < start) end = start;
  FPos = int32_t(start);
  FEnd = int32_t(end);
  FC = ByteAt(FPos) << 16;
  ByteIn();
  FC <<= 7;
  // Seven of the bits just loaded are used up, leaving one, or none after a stuffed byte.
  FCT -= 7;
  FA = 0x8000;
}
