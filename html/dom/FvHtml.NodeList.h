#pragma once
// THtmlNodeList: the owning child list of a node. It behaves as a std::vector of unique_ptr
// (same members, iterators are plain pointers, erase and assignment delete what they replace)
// but keeps up to two children in the list itself: most parents of a parsed page have one or
// two children, and a heap buffer each would be the parse's largest share of allocations. No
// bigger than a std::vector. Moves to and from a std::vector of the same elements, for the
// editors that take a child list apart. Raises only std::bad_alloc and, from at(),
// std::out_of_range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

// The per-thread blocks the attribute lists come from (FvHtml.Dom.cpp): lists past the inline
// room are the parse's next largest share of allocations.
void* HtmlCarveListBytes(size_t ABytes);
void HtmlFreeListBytes(void* APtr) noexcept;

template <class TNode>
class THtmlNodeList {
public:
  using value_type = std::unique_ptr<TNode>;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = value_type&;
  using const_reference = const value_type&;
  using pointer = value_type*;
  using const_pointer = const value_type*;
  using iterator = value_type*;
  using const_iterator = const value_type*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  THtmlNodeList() noexcept {}
  ~THtmlNodeList()
  {
    clear();
    if (OnHeap()) HtmlFreeListBytes(FHeap);
  }
  THtmlNodeList(const THtmlNodeList&) = delete;
  THtmlNodeList& operator=(const THtmlNodeList&) = delete;
  THtmlNodeList(THtmlNodeList&& AOther) noexcept { TakeFrom(AOther); }
  THtmlNodeList& operator=(THtmlNodeList&& AOther) noexcept
  {
    // Taken first, as std::vector does: AOther may belong to a descendant this frees.
    THtmlNodeList Taken;
    Taken.TakeFrom(AOther);
    Release();
    TakeFrom(Taken);
    return *this;
  }
  THtmlNodeList(std::vector<value_type>&& AItems) { Adopt(AItems); }
  THtmlNodeList& operator=(std::vector<value_type>&& AItems)
  {
    THtmlNodeList Taken(std::move(AItems));
    return *this = std::move(Taken);
  }
  // Hands the children over as a vector and leaves the list empty.
  operator std::vector<value_type>() &&
  {
    std::vector<value_type> Out;
    Out.reserve(FSize);
    for (value_type& C : *this) Out.push_back(std::move(C));
    clear();
    return Out;
  }

  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + FSize; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + FSize; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  size_t size() const noexcept { return FSize; }
  bool empty() const noexcept { return FSize == 0; }
  size_t capacity() const noexcept { return FCapacity; }
  pointer data() noexcept { return OnHeap() ? FHeap : InlineItems(); }
  const_pointer data() const noexcept { return OnHeap() ? FHeap : InlineItems(); }

  reference operator[](size_t AIndex) noexcept { return data()[AIndex]; }
  const_reference operator[](size_t AIndex) const noexcept { return data()[AIndex]; }
  reference at(size_t AIndex)
  {
    if (AIndex >= FSize) throw std::out_of_range("THtmlNodeList::at");
    return data()[AIndex];
  }
  const_reference at(size_t AIndex) const
  {
    if (AIndex >= FSize) throw std::out_of_range("THtmlNodeList::at");
    return data()[AIndex];
  }
  reference front() noexcept { return data()[0]; }
  reference back() noexcept { return data()[FSize - 1]; }
  const_reference front() const noexcept { return data()[0]; }
  const_reference back() const noexcept { return data()[FSize - 1]; }

  void reserve(size_t ACount)
  {
    if (ACount > FCapacity) Grow(ACount);
  }
  void push_back(value_type&& AItem)
  {
    if (FSize == FCapacity) {
      // AItem may be one of this list's own entries, which growing moves.
      value_type Keep(std::move(AItem));
      // Past the inline room straight to eight: a parent of three to eight children (blocks
      // between white-space text) then costs one allocation.
      Grow(std::max<size_t>(8, size_t(FCapacity) * 2));
      new (data() + FSize) value_type(std::move(Keep));
    } else {
      new (data() + FSize) value_type(std::move(AItem));
    }
    ++FSize;
  }
  template <class... TArgs>
  reference emplace_back(TArgs&&... AArgs)
  {
    push_back(value_type(std::forward<TArgs>(AArgs)...));
    return back();
  }
  void pop_back() noexcept
  {
    --FSize;
    data()[FSize].~value_type();
  }
  iterator insert(const_iterator APos, value_type&& AItem)
  {
    const size_t At = size_t(APos - begin());
    push_back(std::move(AItem));
    std::rotate(begin() + At, end() - 1, end());
    return begin() + At;
  }
  template <class TIt>
  iterator insert(const_iterator APos, TIt AFirst, TIt ALast)
  {
    const size_t At = size_t(APos - begin());
    const size_t Old = FSize;
    reserve(FSize + size_t(std::distance(AFirst, ALast)));
    for (; AFirst != ALast; ++AFirst) push_back(value_type(*AFirst));
    std::rotate(begin() + At, begin() + Old, end());
    return begin() + At;
  }
  iterator erase(const_iterator APos) { return erase(APos, APos + 1); }
  iterator erase(const_iterator AFirst, const_iterator ALast)
  {
    iterator First = begin() + (AFirst - begin());
    iterator Last = begin() + (ALast - begin());
    if (First != Last) {
      iterator NewEnd = std::move(Last, end(), First);
      ShrinkTo(size_t(NewEnd - begin()));
    }
    return First;
  }
  void resize(size_t ACount)
  {
    if (ACount < FSize) {
      ShrinkTo(ACount);
      return;
    }
    reserve(ACount);
    while (FSize < ACount) new (data() + FSize++) value_type();
  }
  void clear() noexcept { ShrinkTo(0); }
  void swap(THtmlNodeList& AOther) noexcept
  {
    THtmlNodeList T(std::move(AOther));
    AOther = std::move(*this);
    *this = std::move(T);
  }

  // std::erase_if's like, found by argument lookup.
  template <class TPred>
  friend size_t erase_if(THtmlNodeList& AList, TPred APred)
  {
    iterator NewEnd = std::remove_if(AList.begin(), AList.end(), APred);
    const size_t Gone = size_t(AList.end() - NewEnd);
    AList.ShrinkTo(size_t(NewEnd - AList.begin()));
    return Gone;
  }

private:
  static constexpr uint32_t kInline = 2;

  bool OnHeap() const noexcept { return FCapacity > kInline; }
  pointer InlineItems() noexcept { return reinterpret_cast<pointer>(FInline); }
  const_pointer InlineItems() const noexcept { return reinterpret_cast<const_pointer>(FInline); }

  void ShrinkTo(size_t ACount) noexcept
  {
    pointer D = data();
    for (size_t I = ACount; I < FSize; ++I) D[I].~value_type();
    FSize = uint32_t(ACount);
  }

  void Grow(size_t ACapacity)
  {
    if (ACapacity > UINT32_MAX) throw std::bad_alloc();
    pointer Fresh = static_cast<pointer>(HtmlCarveListBytes(ACapacity * sizeof(value_type)));
    pointer Old = data();
    for (size_t I = 0; I < FSize; ++I) {
      new (Fresh + I) value_type(std::move(Old[I]));
      Old[I].~value_type();
    }
    if (OnHeap()) HtmlFreeListBytes(FHeap);
    FHeap = Fresh;
    FCapacity = uint32_t(ACapacity);
  }

  // Frees the children and the buffer; the list is left empty with its inline room.
  void Release() noexcept
  {
    clear();
    if (OnHeap()) HtmlFreeListBytes(FHeap);
    FCapacity = kInline;
  }

  // Takes AOther's children (this list being empty and inline) and leaves AOther so.
  void TakeFrom(THtmlNodeList& AOther) noexcept
  {
    if (AOther.OnHeap()) {
      FHeap = AOther.FHeap;
      FCapacity = AOther.FCapacity;
      AOther.FCapacity = kInline;
    } else {
      for (uint32_t I = 0; I < AOther.FSize; ++I) {
        new (InlineItems() + I) value_type(std::move(AOther.InlineItems()[I]));
        AOther.InlineItems()[I].~value_type();
      }
    }
    FSize = AOther.FSize;
    AOther.FSize = 0;
  }

  void Adopt(std::vector<value_type>& AItems)
  {
    reserve(AItems.size());
    for (value_type& C : AItems) push_back(std::move(C));
    AItems.clear();
  }

  union {
    pointer FHeap;
    alignas(value_type) unsigned char FInline[kInline * sizeof(value_type)];
  };
  uint32_t FSize = 0;
  uint32_t FCapacity = kInline;
};
