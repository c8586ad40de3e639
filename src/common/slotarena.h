// Memory for many objects of one type, in blocks instead of one allocation each.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace velmora {

// Hands out uninitialised slots one by one. A slot's memory goes only with the arena: an
// object made in a slot is destroyed on its own, never freed, and must not outlive the arena.
template <typename T, size_t SlotsPerBlock>
class SlotArena
{
public:
    SlotArena() = default;
    SlotArena(SlotArena &&other) noexcept { absorb(std::move(other)); }
    SlotArena &operator=(SlotArena &&other) noexcept
    {
        if (this != &other) {
            clear();
            absorb(std::move(other));
        }
        return *this;
    }
    SlotArena(const SlotArena &) = delete;
    SlotArena &operator=(const SlotArena &) = delete;
    ~SlotArena() = default;

    // Room for one T, suitably aligned and not yet constructed.
    [[nodiscard]] void *allocate()
    {
        if (m_usedInLastBlock == SlotsPerBlock) {
            // Not value-initialised: a slot's memory is first touched by the object made in it.
            m_blocks.push_back(std::make_unique_for_overwrite<Slot[]>(SlotsPerBlock));
            m_usedInLastBlock = 0;
        }
        return m_blocks.back()[m_usedInLastBlock++].bytes;
    }

    // Takes over the other arena's blocks, which keep their addresses and then live as long as
    // this arena; this arena goes on filling its own last block.
    void absorb(SlotArena &&other)
    {
        if (m_blocks.empty()) {
            m_blocks.swap(other.m_blocks);
        } else {
            m_blocks.insert(m_blocks.begin(), std::make_move_iterator(other.m_blocks.begin()),
                            std::make_move_iterator(other.m_blocks.end()));
            other.m_blocks.clear();
        }
        other.m_usedInLastBlock = SlotsPerBlock;
    }

    void clear() noexcept
    {
        m_blocks.clear();
        m_usedInLastBlock = SlotsPerBlock;
    }

private:
    struct alignas(T) Slot {
        std::byte bytes[sizeof(T)];
    };
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
    size_t m_usedInLastBlock = SlotsPerBlock;
};

} // namespace velmora
