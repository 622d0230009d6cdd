#include "html/dom/FvHtml.Dom.h"
#include "html/dom/FvHtml.NodeList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A node that counts the live ones, so a list that frees too much or too little shows.
struct TCounted {
  explicit TCounted(int AValue) : Value(AValue) { ++Live; }
  ~TCounted() { --Live; }
  int Value;
  static inline int Live = 0;
};

using TList = THtmlNodeList<TCounted>;
using TModel = std::vector<std::unique_ptr<TCounted>>;

std::string Values(const TList& AList)
{
  std::string S;
  for (const auto& N : AList) S += N ? std::to_string(N->Value) + "," : "-,";
  return S;
}

std::string Values(const TModel& AModel)
{
  std::string S;
  for (const auto& N : AModel) S += N ? std::to_string(N->Value) + "," : "-,";
  return S;
}

int ModelLive(const TModel& AModel)
{
  int N = 0;
  for (const auto& P : AModel) N += P != nullptr;
  return N;
}

}  // namespace

TEST(HtmlNodeList, DoesWhatAVectorDoes)
{
  // The same random operations on the list and on a std::vector; sizes cross the inline room
  // (two) and every growth step. Values, order and the number of live nodes must agree.
  std::mt19937 Rng(125);
  int Next = 0;
  {
    TList List;
    TModel Model;
    for (int Step = 0; Step < 4000; ++Step) {
      const size_t N = Model.size();
      const auto Pick = [&](size_t AUpTo) { return size_t(Rng() % (AUpTo + 1)); };
      switch (Rng() % (N > 12 ? 10 : 7)) {
        case 0:
        case 1: {
          const int V = Next++;
          List.push_back(std::make_unique<TCounted>(V));
          Model.push_back(std::make_unique<TCounted>(V));
          break;
        }
        case 2: {
          const size_t At = Pick(N);
          const int V = Next++;
          EXPECT_EQ(List.insert(List.begin() + At, std::make_unique<TCounted>(V))->get()->Value, V);
          Model.insert(Model.begin() + std::ptrdiff_t(At), std::make_unique<TCounted>(V));
          break;
        }
        case 3: {
          const size_t At = Pick(N), Count = Pick(3);
          TModel A, B;
          for (size_t K = 0; K < Count; ++K) {
            A.push_back(std::make_unique<TCounted>(Next));
            B.push_back(std::make_unique<TCounted>(Next++));
          }
          List.insert(List.begin() + At, std::make_move_iterator(A.begin()), std::make_move_iterator(A.end()));
          Model.insert(Model.begin() + std::ptrdiff_t(At), std::make_move_iterator(B.begin()),
                       std::make_move_iterator(B.end()));
          break;
        }
        case 4:
          if (N > 0) {
            const size_t At = Pick(N - 1);
            List.erase(List.begin() + At);
            Model.erase(Model.begin() + std::ptrdiff_t(At));
          }
          break;
        case 5: {
          const size_t From = Pick(N), To = From + Pick(N - From);
          List.erase(List.begin() + From, List.begin() + To);
          Model.erase(Model.begin() + std::ptrdiff_t(From), Model.begin() + std::ptrdiff_t(To));
          break;
        }
        case 6:
          if (N > 0) {
            // Moving a node of the list onto its own end, through growth when full.
            List.push_back(std::move(List[0]));
            Model.push_back(std::move(Model[0]));
          }
          break;
        case 7: {
          const size_t To = Pick(N);
          List.resize(To);
          Model.resize(To);
          break;
        }
        case 8:
          erase_if(List, [](const auto& P) { return !P || P->Value % 3 == 0; });
          std::erase_if(Model, [](const auto& P) { return !P || P->Value % 3 == 0; });
          break;
        case 9: {
          // Out to a vector and back, as the editors take child lists apart.
          TModel Out = std::move(List);
          EXPECT_TRUE(List.empty());
          List = std::move(Out);
          TList Moved(std::move(List));
          EXPECT_TRUE(List.empty());
          List.swap(Moved);
          break;
        }
      }
      ASSERT_EQ(Values(List), Values(Model)) << "step " << Step;
      ASSERT_EQ(TCounted::Live, 2 * ModelLive(Model)) << "step " << Step;
      ASSERT_GE(List.capacity(), List.size());
    }
    EXPECT_THROW(List.at(List.size()), std::out_of_range);
  }
  EXPECT_EQ(TCounted::Live, 0);
}

TEST(HtmlNodeList, TakesADescendantsChildren)
{
  // A parent taking over a grandchild's list frees its own child, not the grandchildren, at
  // every size of both lists (inline and on the heap).
  for (int Kids = 1; Kids <= 4; ++Kids) {
    for (int Grand = 0; Grand <= 4; ++Grand) {
      THtmlNode Parent(hnElement);
      for (int K = 0; K < Kids; ++K) Parent.AppendChild(std::make_unique<THtmlNode>(hnElement));
      THtmlNode* Child = Parent.Children[0].get();
      for (int G = 0; G < Grand; ++G) {
        auto T = std::make_unique<THtmlNode>(hnText);
        T->Text = QString::number(G);
        Child->AppendChild(std::move(T));
      }
      Parent.Children = std::move(Child->Children);
      ASSERT_EQ(int(Parent.Children.size()), Grand) << Kids << " " << Grand;
      for (int G = 0; G < Grand; ++G) EXPECT_EQ(Parent.Children[size_t(G)]->Text, QString::number(G));
    }
  }
}
