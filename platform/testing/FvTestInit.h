#pragma once
// For the mains of the test programs. Test-only.

// Call after testing::InitGoogleTest: without the corpus (and outside CI) a table of cases read
// from it is empty, and GoogleTest's check for parameterized tests without cases is left out.
void FvTestInitCorpus();
