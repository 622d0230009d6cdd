#pragma once
// The containment rules of the PDF/UA-2 checks as constant rows (generated, see
// tools/gen-ua2-table.py): "parent|child|identifier", or "type|identifier" for the rows on
// direct content and on the structure tree root. "Hn" stands for every numbered heading.

#include <cstdint>

extern const char* const kUA2NotContainRules[];
extern const int32_t kUA2NotContainRuleCount;
extern const char* const kUA2NonGroupRules[];
extern const int32_t kUA2NonGroupRuleCount;
extern const char* const kUA2AtMostRules[];
extern const int32_t kUA2AtMostRuleCount;
extern const char* const kUA2GroupAtMostRules[];
extern const int32_t kUA2GroupAtMostRuleCount;
extern const char* const kUA2NoContentRules[];
extern const int32_t kUA2NoContentRuleCount;
extern const char* const kUA2RootNotRules[];
extern const int32_t kUA2RootNotRuleCount;
extern const char* const kUA2RootDocumentRules[];
extern const int32_t kUA2RootDocumentRuleCount;
