// libFuzzer harness of the bidi resolution: the bytes (UTF-8, lone surrogates as they come)
// are resolved one token per code point in each paragraph direction, and as space-separated
// tokens whose fragments take their unicode-bidi and direction from the first byte. Levels must
// stay within the depth cap and the order must be a permutation.
#include "html/kernel/FvHtml.Kernel.Bidi.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size > (1u << 20)) return 0;
  const QString Text = QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size));
  std::u32string Cps;
  for (qsizetype I = 0; I < Text.size();) {
    int Len = 1;
    Cps += ReadCodePointAt(Text, I, Len);
    I += Len;
  }
  for (THtmlTextDirectionKind D : {mtdAuto, mtdLtr, mtdRtl}) {
    const THtmlBidiCodePointResult R = ResolveBidiPerCodePoint(Cps, D);
    std::vector<int> Sorted = R.Order;
    std::sort(Sorted.begin(), Sorted.end());
    for (size_t I = 0; I < Sorted.size(); ++I)
      if (Sorted[I] != int(I) || R.Levels[I] > kHtmlBidiMaxDepth + 2) std::abort();
  }
  const uint8_t Mode = Size ? Data[0] : 0;
  THtmlBidiStack Stack;
  Stack.Reset(THtmlTextDirectionKind(Mode % 3));
  std::vector<THtmlBidiToken> Tokens;
  const QStringList Words = Text.split(u' ');
  for (qsizetype W = 0; W < Words.size(); ++W) {
    THtmlBidiFragment Fragment;
    Fragment.Text = Words[W];
    Fragment.UnicodeBidiKind = THtmlUnicodeBidiKind((Mode + W) % 6);
    Fragment.TextDirection = THtmlTextDirectionKind((Mode / 6 + W) % 3);
    THtmlBidiToken T;
    T.Text = Words[W];
    T.IsText = (Mode + W) % 7 != 0;
    if (IsOnlyEmbeddingControls(T.Text)) Stack.ApplyBidiControl(T.Text, Text);
    Stack.ResolveToken(Fragment, T);
    Tokens.push_back(T);
  }
  ResolveLineBidiLevels(Tokens, THtmlTextDirectionKind(Mode % 3));
  if (BuildVisualOrder(Tokens, LineBaseDirection(Tokens, THtmlTextDirectionKind(Mode % 3))).size() != Tokens.size())
    std::abort();
  return 0;
}
