#pragma once
// Text of big files formatted straight into reused buffers, and formatted in
// pieces on several threads while the calling thread writes the pieces out
// in their order.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

class BlockText {
 public:
  using Sink = std::function<void(std::string_view)>;

  // Without a sink the buffer grows and holds all the text (view, Clear).
  BlockText() = default;
  // With a sink the buffer keeps a fixed size: the sink takes the text
  // whenever the buffer is full and on Flush, so that a big text is never
  // held whole.
  explicit BlockText(Sink sink) : sink_(std::move(sink)) {}
  BlockText(const BlockText&) = delete;
  BlockText& operator=(const BlockText&) = delete;
  BlockText(BlockText&&) = default;
  BlockText& operator=(BlockText&&) = default;

  // Where to write at most n bytes; Advance to the end of what was written.
  char* Room(std::size_t n) {
    if (capacity_ - size_ < n) Make(n);
    return buffer_.get() + size_;
  }
  void Advance(char* end) { size_ = static_cast<std::size_t>(end - buffer_.get()); }
  void Append(std::string_view text);
  void Flush();

  std::string_view view() const { return {buffer_.get(), size_}; }
  void Clear() { size_ = 0; }

 private:
  void Make(std::size_t n);

  Sink sink_;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// Formats jobs 0 .. count-1, each into a text of its own, and hands the texts
// to write on the calling thread in job order. With workers > 0 that many
// threads format while the caller writes (and formats, too, while the next
// text is not ready), at most 16 texts (or two per worker) ahead of the
// writing; with 0 the caller formats each job itself. A write that
// returns false, or a format that throws, stops the rest: no later text is
// written, the workers are joined and the result is false. True when every
// text was written.
bool FormatInOrder(std::size_t count, unsigned workers,
                   const std::function<void(std::size_t job, BlockText& out)>& format,
                   const std::function<bool(std::string_view text)>& write);
