#pragma once
// The allocator of a container's rows: a row given a slot of a block that holds a whole matrix
// lives there, any other row (longer than its slot, or copied) on the heap. Memory in a slot
// belongs to the block, which outlives the rows. A slot serves the one row it was given to: the
// allocator is handed over on moves and swaps and never to a copy, and it serves only requests
// of exactly its size, which a row holding the slot never makes again (growing asks for more,
// shrinking for less).
#include <cstddef>
#include <new>
#include <type_traits>

template <class T> class RowAllocator
{
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using propagate_on_container_copy_assignment = std::false_type;
    using is_always_equal = std::false_type;

    RowAllocator() noexcept = default;
    RowAllocator(T* slot, size_t capacity) noexcept : m_slot(slot), m_capacity(capacity) {}
    template <class U> RowAllocator(const RowAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (m_slot && n == m_capacity)
            return m_slot;
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept
    {
        if (p != m_slot)
            ::operator delete(p);
    }
    RowAllocator select_on_container_copy_construction() const { return RowAllocator(); }

    friend bool operator==(const RowAllocator& a, const RowAllocator& b)
    {
        return a.m_slot == b.m_slot;
    }
    friend bool operator!=(const RowAllocator& a, const RowAllocator& b) { return !(a == b); }

private:
    T* m_slot = nullptr;
    size_t m_capacity = 0;
};
