#!/usr/bin/env bash
# Renders the first page of every PDF in ../shared/corpus (and of the TeX Live documentation,
# or the folders in FV_SURVEY_DIRS) with our program, pdftoppm and mutool at 100 dpi, and
# prints the fraction of pages that pass (PSNR >= 30 dB after a 4x shrink against either
# reference; pages on which the references disagree are left out). Details per page go to
# FV_SURVEY_OUT (default build/render-survey.tsv).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
export FV_SURVEY_OUT="${FV_SURVEY_OUT:-$PWD/build/render-survey.tsv}"
build/pdf/render/fv_pdf_render_tests --gtest_also_run_disabled_tests \
  --gtest_filter='RenderCompareSurvey.DISABLED_Survey' | grep -E '^render survey|FAILED' || true
