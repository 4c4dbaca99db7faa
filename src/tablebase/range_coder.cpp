#include "tablebase/range_coder.h"

void RangeEncoder::encode(BitModel& model, int bit) {
  encode_at((range_ >> PROBABILITY_BITS) * model, bit);
  adapt(model, bit);
}

void RangeEncoder::encode_plain(int bit) { encode_at((range_ >> PROBABILITY_BITS) * PROBABILITY_HALF, bit); }

void RangeEncoder::encode_at(std::uint32_t bound, int bit) {
  if (bit == 0) {
    range_ = bound;
  } else {
    low_ += bound;
    range_ -= bound;
  }
  while (range_ < (1u << 24)) {
    range_ <<= 8;
    shift_low();
  }
}

void RangeEncoder::shift_low() {
  if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
    const std::uint8_t carry = static_cast<std::uint8_t>(low_ >> 32);
    std::uint8_t pending = cache_;
    do {
      put(static_cast<std::uint8_t>(pending + carry));
      pending = 0xFF;
    } while (--cache_size_ != 0);
    cache_ = static_cast<std::uint8_t>(low_ >> 24);
  }
  ++cache_size_;
  low_ = (low_ & 0x00FFFFFFu) << 8;
}

// The first byte would be what carries above the whole range: always 0,
// so it is not kept, and the decoder starts one byte later.
void RangeEncoder::put(std::uint8_t byte) {
  if (leading_) leading_ = false;
  else out_.push_back(byte);
}

void RangeEncoder::finish() {
  // The end is a value in the last range whose three low bytes are 0 (the
  // range spans at least 2^24): those are not written, as the decoder
  // reads zeros past the end. Blocks are short, so the bytes saved count.
  low_ = (low_ + 0xFFFFFFu) & ~std::uint64_t{0xFFFFFFu};
  shift_low();
  shift_low();
}

RangeDecoder::RangeDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
  for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | next_byte();
}
