#pragma once

// A binary arithmetic coder over 32-bit ranges with adaptive 12-bit
// probabilities, the building block of the table files' compression.

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr int PROBABILITY_BITS = 12;
inline constexpr std::uint16_t PROBABILITY_HALF = 1 << (PROBABILITY_BITS - 1);
// How fast a probability follows the bits it sees.
inline constexpr int ADAPT_SHIFT = 5;

// The chance that the next bit is 0, in 1/4096.
using BitModel = std::uint16_t;

inline void adapt(BitModel& model, int bit) {
  if (bit) model = static_cast<BitModel>(model - (model >> ADAPT_SHIFT));
  else model = static_cast<BitModel>(model + (((1 << PROBABILITY_BITS) - model) >> ADAPT_SHIFT));
}

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}
  void encode(BitModel& model, int bit);
  // The probability of 0 fixed at one half.
  void encode_plain(int bit);
  void finish();

 private:
  // Codes the bit where a 0 takes the part of the range below bound.
  void encode_at(std::uint32_t bound, int bit);
  void shift_low();
  void put(std::uint8_t byte);
  std::vector<std::uint8_t>& out_;
  bool leading_ = true;  // the next byte put is the first
  std::uint64_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint8_t cache_ = 0;
  std::uint64_t cache_size_ = 1;
};

// Reads what RangeEncoder wrote. Past the end of its bytes it reads zeros,
// so damaged input gives wrong bits, never a read outside the buffer.
class RangeDecoder {
 public:
  RangeDecoder(const std::uint8_t* data, std::size_t size);
  int decode(BitModel& model) {
    const int bit = decode_at((range_ >> PROBABILITY_BITS) * model);
    adapt(model, bit);
    return bit;
  }
  int decode_plain() { return decode_at((range_ >> PROBABILITY_BITS) * PROBABILITY_HALF); }
  // Whether the decoder read further past its bytes than the four zero
  // bytes the encoder leaves out (a damaged block).
  bool overrun() const { return position_ > size_ + 4; }

 private:
  // The bit whose 0 takes the part of the range below bound.
  int decode_at(std::uint32_t bound) {
    int bit;
    if (code_ < bound) {
      range_ = bound;
      bit = 0;
    } else {
      code_ -= bound;
      range_ -= bound;
      bit = 1;
    }
    while (range_ < (1u << 24)) {
      range_ <<= 8;
      code_ = (code_ << 8) | next_byte();
    }
    return bit;
  }
  std::uint8_t next_byte() { return position_ < size_ ? data_[position_++] : (++position_, 0); }
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
  std::uint32_t code_ = 0;
};
