// The record cache: blocks, the logical index, stored-apart strings and the
// old-version log.
#include "dataaccess/datasets/FIBCacheManage.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

// Messages for the EMemManagerError that RaiseError throws. Several checks share one text, so a
// message alone does not tell which test failed.
constexpr const char kIncompatibleSizes[] = "Incompatible Sizes";
constexpr const char kCantRead[] = "Can't read Buffer.Incorrect RecordNo";
constexpr const char kCantReadLog[] = "Can't read LogBuffer.Incorrect RecordNo";
constexpr const char kCantWrite[] = "Can't write to Buffer.Incorrect RecordNo";
constexpr const char kCantReadField[] = "Can't read  FieldData .Incorrect RecordNo";
constexpr const char kCantMove[] = "Can't move record.Incorrect RecordNo";
constexpr const char kOutOfRange[] = "Record number out of range";
constexpr const char kBadStringField[] = "Can't access string field.Incorrect field number";

// Size of the first string chunk. Set doubles it for each later chunk, with the shift capped at 8,
// so chunk 8 and every chunk after it reach 4096 << 8 = 1 MiB.
constexpr uint32_t kFirstChunk = 4096;
constexpr uint32_t kLargestChunk = 1u << 20;
// A cell keeps its chunk number in the top 24 bits (bit 40 up), so Set refuses to open more than
// 2^24 chunks.
constexpr size_t kMaxChunks = size_t{1} << 24;
// The low 16 bits of a cell hold a string's length, which caps a string field's size and every
// StoreString write at 65535 bytes.
constexpr Integer kMaxCapacity = 0xFFFF;

// Bytes of S without its trailing bytes below 33.
size_t TrimmedLength(const char* S, size_t Length) {
  while (Length > 0 && static_cast<unsigned char>(S[Length - 1]) <= ' ') --Length;
  return Length;
}

// Copies the bytes instead of casting the pointer, so a string field's length prefix may sit at
// any offset of the caller's buffer.
Integer ReadLength(const Byte* P) {
  Integer n;
  std::memcpy(&n, P, sizeof n);
  return n;
}

}  // namespace

// ===========================================================================
// TCacheStringTable

void TCacheStringTable::SetRows(int Rows) {
  // Rows only grows; a smaller or equal count changes nothing. Cells lie row after row, so Rows ×
  // columns of them are needed.
  if (Rows <= rows_) return;
  const size_t cells = static_cast<size_t>(Rows) * static_cast<size_t>(columns_);
  // Up to one page, the first page is resized to the next power of two, at least
  // kSmallestPageCells. Beyond that it is brought to full size and whole zeroed pages are
  // appended.
  if (cells <= kPageCells) {
    if (cells > first_page_cells_) ResizeFirstPage(std::max(std::bit_ceil(cells), kSmallestPageCells));
  } else {
    if (first_page_cells_ < kPageCells) ResizeFirstPage(kPageCells);
    while (pages_.size() * kPageCells < cells) pages_.emplace_back(new uint64_t[kPageCells]());
  }
  rows_ = Rows;
}

void TCacheStringTable::ResizeFirstPage(size_t Cells) {
  // New cells start at zero, and a zero cell is an empty string, so rows added by growth read as
  // empty. The old first page's cells are copied across.
  std::unique_ptr<uint64_t[]> page(new uint64_t[Cells]());
  if (pages_.empty()) {
    pages_.push_back(std::move(page));
  } else {
    std::memcpy(page.get(), pages_[0].get(), first_page_cells_ * sizeof(uint64_t));
    pages_[0] = std::move(page);
  }
  first_page_cells_ = Cells;
}

// Cell layout: bits 0-15 hold the length, bits 16-39 the offset in the chunk, bits 40-63 the chunk
// number. For example, chunk 2, offset 100, length 5 is (2 << 40) | (100 << 16) | 5.
void TCacheStringTable::Set(int Column, int Row, const char* Data, size_t Length) {
  uint64_t& cell = CellRef(Column, Row);
  const size_t old = static_cast<size_t>(cell & 0xFFFF);
  // A shorter or equal text is written over the old bytes in place. memmove is needed because Data
  // may be the cell's own bytes, as when ImageToCaller shortens a string through the view Get
  // returned.
  if (Length <= old) {
    // Fits the bytes the cell already has.
    if (Length > 0) std::memmove(chunks_[cell >> 40].Data.get() + ((cell >> 16) & 0xFFFFFF), Data, Length);
    // Length 0 zeroes the whole cell, which is the empty form. The bytes given up are counted as
    // garbage for the Compact test below.
    cell = Length == 0 ? 0 : (cell & ~uint64_t{0xFFFF}) | Length;
    live_ -= old - Length;
    garbage_ += old - Length;
    return;
  }
  // A longer text always goes to fresh space at the end of the last chunk, and its old bytes are
  // left behind as garbage. A new chunk opens only when the last one lacks room.
  if (chunks_.empty() || chunks_.back().Size - chunks_.back().Used < Length) {
    if (chunks_.size() >= kMaxChunks) throw EMemManagerError("Strings cache overflow");
    const uint32_t grown = std::min<uint32_t>(kLargestChunk, kFirstChunk << std::min<size_t>(chunks_.size(), 8));
    TChunk chunk;
    // A text longer than the growth size gets a chunk of exactly its own length.
    chunk.Size = std::max<uint32_t>(grown, static_cast<uint32_t>(Length));
    chunk.Data.reset(new char[chunk.Size]);
    chunks_.push_back(std::move(chunk));
  }
  TChunk& chunk = chunks_.back();
  std::memcpy(chunk.Data.get() + chunk.Used, Data, Length);
  cell = (static_cast<uint64_t>(chunks_.size() - 1) << 40) | (static_cast<uint64_t>(chunk.Used) << 16) | Length;
  chunk.Used += static_cast<uint32_t>(Length);
  live_ += Length - old;
  garbage_ += old;
  // Compaction runs only when garbage exceeds 1 MiB and outweighs the live bytes, so each Compact
  // copies fewer bytes than were wasted.
  if (garbage_ > kLargestChunk && garbage_ > live_) Compact();
}

// Copies every non-empty string, in cell order, into new chunks of at least 1 MiB and rewrites
// each cell. The old chunks are freed when fresh replaces them, so any view taken earlier from Get
// dangles afterwards.
void TCacheStringTable::Compact() {
  std::vector<TChunk> fresh;
  const size_t cells = static_cast<size_t>(rows_) * static_cast<size_t>(columns_);
  for (size_t at = 0; at < cells; ++at) {
    // The bits of the cell number above kPageBits pick the page; the low bits pick the slot in it.
    uint64_t& cell = pages_[at >> kPageBits][at & (kPageCells - 1)];
    const auto length = static_cast<uint32_t>(cell & 0xFFFF);
    if (length == 0) continue;
    if (fresh.empty() || fresh.back().Size - fresh.back().Used < length) {
      TChunk chunk;
      chunk.Size = std::max(kLargestChunk, length);
      chunk.Data.reset(new char[chunk.Size]);
      fresh.push_back(std::move(chunk));
    }
    TChunk& chunk = fresh.back();
    std::memcpy(chunk.Data.get() + chunk.Used, chunks_[cell >> 40].Data.get() + ((cell >> 16) & 0xFFFFFF), length);
    cell = (static_cast<uint64_t>(fresh.size() - 1) << 40) | (static_cast<uint64_t>(chunk.Used) << 16) | length;
    chunk.Used += length;
  }
  chunks_ = std::move(fresh);
  garbage_ = 0;
}

size_t TCacheStringTable::MemoryUsed() const {
  // Counts allocated sizes, not used bytes: every page after the first is full-size, and each
  // chunk counts whole.
  const size_t cells = pages_.empty() ? 0 : (pages_.size() - 1) * kPageCells + first_page_cells_;
  size_t bytes = cells * sizeof(uint64_t) + pages_.capacity() * sizeof(void*) +
                 chunks_.capacity() * sizeof(TChunk);
  for (const TChunk& chunk : chunks_) bytes += chunk.Size;
  return bytes;
}

// ===========================================================================
// TRecordsCache

TRecordsCache::TRecordsCache(Integer ChunkRecords, Integer BufferSize, Integer RecordSize, Integer StringFieldCount)
    : record_size_(RecordSize), buffer_size_(BufferSize) {
  // The caller's buffer holds the image plus the strings kept inline, so it may not be smaller
  // than the image. This is checked before anything is allocated.
  if (RecordSize < 1 || BufferSize < 1 || RecordSize > BufferSize || StringFieldCount < 0) RaiseError(kIncompatibleSizes);
  Int64 block = static_cast<Int64>(RecordSize) * ChunkRecords;
  // A block below 1024 bytes becomes BufferSize + 1024 - (1024 % BufferSize). For example,
  // BufferSize 100 gives 100 + 1024 - 24 = 1100 bytes.
  if (block < 1024) block = BufferSize + 1024 - (1024 % BufferSize);
  if (block < RecordSize || block > INT32_MAX) RaiseError(kIncompatibleSizes);
  block_size_ = static_cast<Integer>(block);
  // Images never straddle blocks. With RecordSize 80 and an 1100-byte block, 13 records fit and 60
  // bytes stay unused.
  records_per_block_ = block_size_ / record_size_;
  if (StringFieldCount >= 1) {
    strings_ = std::make_unique<TCacheStringTable>(StringFieldCount);
    // Offset -1 marks a string field whose layout is not set yet. Conversions between image and
    // caller buffer skip such fields.
    string_offsets_.assign(static_cast<size_t>(StringFieldCount), -1);
    string_sizes_.assign(static_cast<size_t>(StringFieldCount), 0);
  }
  work_.reset(new Byte[static_cast<size_t>(BufferSize)]);
  // A fill of 1 bytes is also what GetOldVersion and SaveOldVersion write when no record stands
  // behind the copy.
  std::memset(work_.get(), 1, static_cast<size_t>(BufferSize));
  scratch_.reset(new Byte[static_cast<size_t>(BufferSize)]);
}

TRecordsCache::~TRecordsCache() = default;

// Every failure of the cache leaves through here as EMemManagerError.
void TRecordsCache::RaiseError(const char* Message) { throw EMemManagerError(Message); }

Integer TRecordsCache::AddBlock() {
  // The list doubles (at least 10 more): appending stays linear overall.
  if (blocks_.size() == blocks_.capacity()) blocks_.reserve(std::max(blocks_.size() + 10, blocks_.size() * 2));
  // Blocks are zero-filled, so records reached by growth but never written read as zero bytes.
  blocks_.emplace_back(new Byte[static_cast<size_t>(block_size_)]());
  return BlockCount();
}

void TRecordsCache::SetStringFieldLayout(Integer I, Integer Offset, Integer Size) {
  if (!strings_ || I < 1 || I > StringFieldCount()) return;
  if (Offset < 0 || Size < 0 || Size > kMaxCapacity) RaiseError(kIncompatibleSizes);
  // The caller's record must hold the image around the whole string stretch.
  Integer start = Offset, end = Offset + 4 + Size;
  for (size_t k = 0; k < string_offsets_.size(); ++k) {
    if (k == static_cast<size_t>(I - 1) || string_offsets_[k] < 0) continue;
    start = std::min(start, string_offsets_[k]);
    end = std::max(end, string_offsets_[k] + 4 + string_sizes_[k]);
  }
  // The image keeps the bytes before the stretch in place and the rest shifted down. So the
  // stretch must start inside the image, and the shifted tail must end inside the caller's buffer.
  // On failure nothing has been changed yet.
  if (start > record_size_ || static_cast<Int64>(end) + record_size_ - start > buffer_size_) RaiseError(kIncompatibleSizes);
  string_offsets_[static_cast<size_t>(I - 1)] = Offset;
  string_sizes_[static_cast<size_t>(I - 1)] = Size;
  strings_start_ = start;
  strings_end_ = end;
}

// ---------------------------------------------------------------------------
// Addressing

Integer TRecordsCache::PhysicalRecordNo(Integer RecordNo) const {
  // RecordNo is logical and 1-based. Without an index, logical and physical numbers coincide and
  // the record count is not consulted here.
  if (RecordNo < 1) return -1;
  if (!has_index_) return RecordNo;
  if (RecordNo > static_cast<Integer>(index_.size())) return -1;
  return index_[static_cast<size_t>(RecordNo - 1)];
}

// Turns the -1 of an unmapped number into EMemManagerError with the caller's message.
Integer TRecordsCache::PhysicalOrRaise(Integer RecordNo, const char* Message) const {
  Integer physical = PhysicalRecordNo(RecordNo);
  if (physical < 1) RaiseError(Message);
  return physical;
}

Byte* TRecordsCache::ImageOf(const std::vector<std::unique_ptr<Byte[]>>& Blocks, Integer Number,
                             const char* Message) const {
  if (Number < 1) RaiseError(Message);
  // With 13 records per block, number 14 is the first image of block 1 (0-based).
  const auto block = static_cast<size_t>((Number - 1) / records_per_block_);
  if (block >= Blocks.size()) RaiseError(Message);
  return Blocks[block].get() + static_cast<size_t>((Number - 1) % records_per_block_) * static_cast<size_t>(record_size_);
}

void TRecordsCache::EnsureBlocks(Integer Physical) {
  // Physical 27 with 13 per block needs 26 / 13 + 1 = 3 blocks.
  const auto needed = static_cast<size_t>((Physical - 1) / records_per_block_) + 1;
  while (blocks_.size() < needed) AddBlock();
}

void TRecordsCache::EnsureStringRows(TCacheStringTable& Table, Integer Rows) {
  if (Table.Rows() < Rows) Table.SetRows(Rows);
}

Integer TRecordsCache::LogicalIndexOf(Integer Physical) const {
  // The answer is a 0-based logical position, or -1 when no position holds the record.
  if (!has_index_) return Physical - 1;
  if (Physical < 1 || Physical > static_cast<Integer>(index_.size())) return -1;
  // A record still at its starting place is found without any search.
  if (index_[static_cast<size_t>(Physical - 1)] == Physical) return Physical - 1;
  if (!positions_valid_) {
    // A few look-ups (a bookmark checked after a sort) search the index;
    // more build the map.
    constexpr Integer kSearches = 4;
    if (searches_ < kSearches) {
      ++searches_;
      const auto at = std::find(index_.begin(), index_.end(), Physical);
      return at == index_.end() ? -1 : static_cast<Integer>(at - index_.begin());
    }
    // positions_ is the inverse of index_: positions_[p - 1] is where physical p stands. It stays
    // in use until a reordering clears positions_valid_.
    positions_.assign(index_.size(), -1);
    for (size_t i = 0; i < index_.size(); ++i) positions_[static_cast<size_t>(index_[i] - 1)] = static_cast<Integer>(i);
    positions_valid_ = true;
  }
  return positions_[static_cast<size_t>(Physical - 1)];
}

bool TRecordsCache::RecordExists(Integer Physical) const {
  // Physical numbers start at 1: 0 names no record.
  if (Physical < 1) return false;
  // Without an index, every number up to record_count_ exists.
  if (!has_index_) return Physical <= record_count_;
  return LogicalIndexOf(Physical) >= 0;
}

// ---------------------------------------------------------------------------
// Records

Byte* TRecordsCache::GetRecordForWrite(Integer RecordNo) {
  if (RecordNo < 1) RaiseError(kCantWrite);
  Integer physical;
  if (has_index_) {
    const auto length = static_cast<Integer>(index_.size());
    if (RecordNo > length) {
      // Positions past the index's end get new physical numbers in turn. For example, index length
      // 5, record_count_ 5 and RecordNo 7 put physical 6 and 7 at positions 6 and 7. Blocks for
      // all of them are allocated before the loop.
      EnsureBlocks(record_count_ + (RecordNo - length));
      index_.reserve(static_cast<size_t>(RecordNo));
      while (static_cast<Integer>(index_.size()) < RecordNo) {
        index_.push_back(++record_count_);
        // Each new record stands at its own new position, so the inverse map is extended instead
        // of rebuilt.
        if (positions_valid_) positions_.push_back(static_cast<Integer>(index_.size()) - 1);
      }
    }
    physical = index_[static_cast<size_t>(RecordNo - 1)];
  } else {
    physical = RecordNo;
    EnsureBlocks(physical);
    // Writing past the end without an index makes every record in between exist, holding whatever
    // its block holds (zeros if never written).
    record_count_ = std::max(record_count_, RecordNo);
  }
  EnsureBlocks(physical);
  // String rows follow the record count, so each physical record has its cells.
  if (strings_) EnsureStringRows(*strings_, record_count_);
  return ImageOf(blocks_, physical, kCantWrite);
}

Byte* TRecordsCache::GetRecordPtr(Integer RecordNo) {
  return ImageOf(blocks_, PhysicalOrRaise(RecordNo, kCantRead), kCantRead);
}

Byte* TRecordsCache::FindRecordPtr(Integer RecordNo) {
  const Integer physical = PhysicalRecordNo(RecordNo);
  // Same look-up as GetRecordPtr, but it answers nullptr instead of raising for an unmapped number
  // or a block not allocated.
  if (physical < 1 || static_cast<size_t>((physical - 1) / records_per_block_) >= blocks_.size()) return nullptr;
  return ImageOf(blocks_, physical, kCantRead);
}

Byte* TRecordsCache::GetFieldPtr(Integer RecordNo, Integer Offset, Byte*& RecPtr) {
  // Offset is taken within the stored image, which lacks the string stretch. RecPtr receives the
  // image start.
  RecPtr = ImageOf(blocks_, PhysicalOrRaise(RecordNo, kCantReadField), kCantReadField);
  return RecPtr + Offset;
}

Byte* TRecordsCache::GetFieldPtr0(Integer Index, Integer Offset, Byte*& RecPtr) {
  return GetFieldPtr(Index + 1, Offset, RecPtr);
}

std::string_view TRecordsCache::GetFieldString(Integer RecordNo, Integer StringIndex) {
  // StringIndex is a 0-based column.
  CheckStringColumn(StringIndex);
  const Integer physical = PhysicalOrRaise(RecordNo, kCantReadField);
  // Called only for its check: it raises when the record's block is missing.
  ImageOf(blocks_, physical, kCantReadField);
  if (physical > strings_->Rows()) RaiseError(kCantReadField);
  // The view points into the table's chunks and lasts until a Set on the table triggers Compact.
  return strings_->Get(StringIndex, physical - 1);
}

// Offset and Width use the caller's buffer layout; the bytes come from the image or from the
// string table.
std::string_view TRecordsCache::CallerBytes(Integer RecordNo, Integer Offset, Integer Width) {
  const auto* image = reinterpret_cast<const char*>(GetRecordPtr(RecordNo));
  if (!strings_ || Offset < strings_start_) return {image + Offset, static_cast<size_t>(Width)};
  // Past the stretch, the image holds the bytes shifted down by the stretch's width. With stretch
  // 20..60, Offset 70 reads image byte 30.
  if (Offset >= strings_end_)
    return {image + Offset - (strings_end_ - strings_start_), static_cast<size_t>(Width)};
  // Inside the stretch only a field's exact offset answers, with its text cut to capacity and no
  // length prefix. Any other offset there gives an empty view.
  for (Integer i = 0; i < StringFieldCount(); ++i) {
    if (string_offsets_[static_cast<size_t>(i)] != Offset) continue;
    const std::string_view text = GetFieldString(RecordNo, i);
    return text.substr(0, static_cast<size_t>(StringCapacity(i)));
  }
  return {};
}

std::string_view TRecordsCache::GetStringCell(Integer Index, Integer Column) { return GetFieldString(Index + 1, Column); }

// Rebuilds the caller's layout from an image. The head stays, the tail moves up past the stretch,
// and each string field gets a 4-byte length, its text and, when there is room, a zero byte.
// Stretch bytes no field covers keep what Buffer had.
void TRecordsCache::ImageToCaller(const Byte* Image, TCacheStringTable* Strings, Integer Row, Byte* Buffer) {
  if (!strings_) {
    std::memcpy(Buffer, Image, static_cast<size_t>(record_size_));
    return;
  }
  std::memcpy(Buffer, Image, static_cast<size_t>(strings_start_));
  std::memcpy(Buffer + strings_end_, Image + strings_start_, static_cast<size_t>(record_size_ - strings_start_));
  // For rows beyond the table, Buffer's string fields are left untouched.
  if (Strings == nullptr || Row >= Strings->Rows()) return;
  for (Integer i = 0; i < StringFieldCount(); ++i) {
    const Integer offset = string_offsets_[static_cast<size_t>(i)];
    if (offset < 0) continue;
    const Integer capacity = StringCapacity(i);
    std::string_view text = Strings->Get(i, Row);
    // A text over capacity is cut in the table itself, so later reads see the cut value too.
    if (static_cast<Integer>(text.size()) > capacity) {
      Strings->Set(i, Row, text.data(), static_cast<size_t>(capacity));
      text = Strings->Get(i, Row);
    }
    const auto length = static_cast<Integer>(text.size());
    std::memcpy(Buffer + offset, &length, sizeof length);
    if (length > 0) std::memcpy(Buffer + offset + 4, text.data(), text.size());
    // At full capacity no terminator is written; the field occupies exactly 4 + capacity bytes.
    if (length < capacity) Buffer[offset + 4 + length] = 0;
  }
}

// Inverse of ImageToCaller; Row is the 0-based string row of the physical record.
void TRecordsCache::CallerToImage(const Byte* Buffer, Byte* Image, Integer Row) {
  if (!strings_) {
    if (Buffer != nullptr) std::memcpy(Image, Buffer, static_cast<size_t>(record_size_));
    else std::memset(Image, 0, static_cast<size_t>(record_size_));
    return;
  }
  // A null buffer zeroes the image and empties every string of the row.
  if (Buffer == nullptr) {
    std::memset(Image, 0, static_cast<size_t>(record_size_));
    for (Integer i = 0; i < StringFieldCount(); ++i) strings_->Set(i, Row, nullptr, 0);
    return;
  }
  std::memcpy(Image, Buffer, static_cast<size_t>(strings_start_));
  std::memcpy(Image + strings_start_, Buffer + strings_end_, static_cast<size_t>(record_size_ - strings_start_));
  for (Integer i = 0; i < StringFieldCount(); ++i) {
    const Integer offset = string_offsets_[static_cast<size_t>(i)];
    if (offset < 0) continue;
    // A negative length reads as empty, and one over capacity reads as the capacity.
    const Integer length = std::clamp(ReadLength(Buffer + offset), 0, StringCapacity(i));
    strings_->Set(i, Row, reinterpret_cast<const char*>(Buffer + offset + 4), static_cast<size_t>(length));
  }
}

// FromLog asks for the logged version. A record without a log slot (slot 0) gives its current
// version instead.
void TRecordsCache::ReadRecordEx(Integer RecordNo, void* Buffer, bool FromLog) {
  const Integer physical = PhysicalOrRaise(RecordNo, kCantRead);
  if (FromLog) {
    if (const Integer slot = LogSlotOf(physical); slot != 0) {
      // Log slots are 1-based; their string rows are 0-based.
      ImageToCaller(ImageOf(log_blocks_, slot, kCantReadLog), log_strings_.get(), slot - 1,
                    static_cast<Byte*>(Buffer));
      return;
    }
  }
  ImageToCaller(ImageOf(blocks_, physical, kCantRead), strings_.get(), physical - 1, static_cast<Byte*>(Buffer));
}

void TRecordsCache::WriteRecord(Integer RecordNo, const void* Buffer, bool Extend) {
  Byte* image;
  Integer physical;
  // Extend may create the record through GetRecordForWrite; otherwise the record must already
  // exist.
  if (Extend) {
    image = GetRecordForWrite(RecordNo);
    physical = PhysicalRecordNo(RecordNo);
  } else {
    physical = PhysicalOrRaise(RecordNo, kCantWrite);
    image = ImageOf(blocks_, physical, kCantWrite);
  }
  // Rows are ensured up to physical because the string row written below is physical - 1.
  if (strings_) EnsureStringRows(*strings_, physical);
  CallerToImage(static_cast<const Byte*>(Buffer), image, physical - 1);
}

// ---------------------------------------------------------------------------
// Strings

void TRecordsCache::CheckStringColumn(Integer Column) const {
  if (!strings_ || Column < 0 || Column >= StringFieldCount()) RaiseError(kBadStringField);
}

void TRecordsCache::StoreString(TCacheStringTable& Table, Integer Column, Integer Row, std::string_view Value) {
  Table.Set(Column, Row, Value.data(), std::min(Value.size(), static_cast<size_t>(kMaxCapacity)));
}

void TRecordsCache::SetStringValue(Integer Column, Integer Index, std::string_view Value) {
  CheckStringColumn(Column);
  // Index is a 0-based logical number; a negative one is rejected.
  const Integer physical = Index < 0 ? -1 : PhysicalRecordNo0(Index);
  if (physical < 1) RaiseError(kCantWrite);
  EnsureStringRows(*strings_, physical);
  const auto capacity = static_cast<size_t>(StringCapacity(Column));
  size_t length = Value.size();
  // Take capacity 4. "AB    XYZ" keeps "AB", since its first 4 bytes end in blanks. "ABCDEF" keeps
  // all 6 bytes, which ImageToCaller and CallerBytes cut to 4 on reading.
  if (length > capacity) {
    // Cut to the capacity unless nothing but the cut part would go.
    const size_t trimmed = TrimmedLength(Value.data(), capacity);
    if (trimmed < capacity) length = trimmed;
  } else if (length > 0 && static_cast<unsigned char>(Value[length - 1]) <= ' ') {
    // A value within capacity loses its trailing blanks, so "AB " is stored as "AB".
    length = TrimmedLength(Value.data(), length);
  }
  StoreString(*strings_, Column, physical - 1, Value.substr(0, length));
}

void TRecordsCache::SetStringFromBuffer(Integer Column, Integer Index, bool Trim, Integer Length, char* Chars) {
  CheckStringColumn(Column);
  const Integer physical = Index < 0 ? -1 : PhysicalRecordNo0(Index);
  if (physical < 1) RaiseError(kCantWrite);
  EnsureStringRows(*strings_, physical);
  const Integer capacity = StringCapacity(Column);
  // A Length below 0 or over capacity reads capacity bytes from Chars.
  auto length = static_cast<size_t>(Length < 0 || Length > capacity ? capacity : Length);
  if (Trim) {
    length = TrimmedLength(Chars, length);
    // Trimming writes a zero into the caller's Chars right after the kept text when there is room.
    if (static_cast<Integer>(length) < capacity) Chars[length] = 0;
  }
  StoreString(*strings_, Column, physical - 1, std::string_view(Chars, length));
}

// ---------------------------------------------------------------------------
// Old versions

Byte* TRecordsCache::GetOldVersion(Integer RecordNo) {
  const Integer physical = PhysicalRecordNo(RecordNo);
  // Without logging, the copy SaveOldVersion kept is returned when it belongs to the same physical
  // record.
  if (!log_old_versions_ && physical == work_physical_ && physical >= 1) return work_.get();
  if (physical < 1 || physical > record_count_) {
    // With no record, scratch is filled with 1s. Otherwise it is zeroed first, so bytes no field
    // covers read as zero.
    std::memset(scratch_.get(), 1, static_cast<size_t>(buffer_size_));
  } else {
    std::memset(scratch_.get(), 0, static_cast<size_t>(buffer_size_));
    ReadRecordEx(RecordNo, scratch_.get(), log_old_versions_);
  }
  // scratch_ is shared: each call overwrites what the previous call returned.
  return scratch_.get();
}

void TRecordsCache::SaveOldVersion(Integer RecordNo) {
  // With logging, each record gets its own slot. Without it, only one old version is kept, and a
  // later save replaces it.
  if (log_old_versions_) {
    LogOldVersion(RecordNo);
    return;
  }
  const Integer physical = PhysicalRecordNo(RecordNo);
  if (physical < 1 || physical > record_count_) {
    std::memset(work_.get(), 1, static_cast<size_t>(buffer_size_));
  } else {
    std::memset(work_.get(), 0, static_cast<size_t>(buffer_size_));
    ReadRecord(RecordNo, work_.get());
  }
  work_physical_ = physical;
}

void TRecordsCache::RelogOldVersion(Integer RecordNo) {
  // Only records already logged are refreshed with their current version.
  if (LogSlotOf(PhysicalOrRaise(RecordNo, kCantRead)) != 0) LogOldVersion(RecordNo);
}

void TRecordsCache::LogOldVersion(Integer RecordNo) {
  const Integer physical = PhysicalOrRaise(RecordNo, kCantRead);
  const Byte* image = ImageOf(blocks_, physical, kCantRead);
  Integer slot = LogSlotOf(physical);
  if (slot == 0) {
    if (log_count_ == INT32_MAX) RaiseError(kOutOfRange);
    // A record's first log takes the next slot; later logs of the same record overwrite that slot.
    slot = log_count_ + 1;
    const auto needed = static_cast<size_t>((slot - 1) / records_per_block_) + 1;
    while (log_blocks_.size() < needed) log_blocks_.emplace_back(new Byte[static_cast<size_t>(block_size_)]());
    // The log's string table is created on first use.
    if (strings_ && !log_strings_) log_strings_ = std::make_unique<TCacheStringTable>(StringFieldCount());
    if (log_strings_) EnsureStringRows(*log_strings_, slot);
    // log_slots_ is indexed by physical number - 1 and grows with zeros, where 0 means no slot.
    if (log_slots_.size() < static_cast<size_t>(physical)) log_slots_.resize(static_cast<size_t>(physical), 0);
    log_slots_[static_cast<size_t>(physical - 1)] = slot;
    log_count_ = slot;
  }
  std::memcpy(ImageOf(log_blocks_, slot, kCantReadLog), image, static_cast<size_t>(record_size_));
  if (strings_) {
    for (Integer i = 0; i < StringFieldCount(); ++i) {
      // Physical rows past the string table's end are logged as empty strings.
      std::string_view text = physical <= strings_->Rows() ? strings_->Get(i, physical - 1) : std::string_view();
      log_strings_->Set(i, slot - 1, text.data(), text.size());
    }
  }
}

// log_strings_ stays: slots restart at 1 and reuse its rows.
void TRecordsCache::ClearLog() {
  log_blocks_.clear();
  log_slots_.clear();
  log_count_ = 0;
}

// ---------------------------------------------------------------------------
// Order

void TRecordsCache::BuildIndex() {
  // Builds the identity index once; has_index_ is never cleared afterwards.
  if (has_index_) return;
  index_.resize(static_cast<size_t>(record_count_));
  for (Integer i = 0; i < record_count_; ++i) index_[static_cast<size_t>(i)] = i + 1;
  has_index_ = true;
}

void TRecordsCache::SwapRecords(Integer I, Integer J) {
  if (I < 0 || J < 0 || I >= record_count_ || J >= record_count_) RaiseError(kCantMove);
  BuildIndex();
  std::swap(index_[static_cast<size_t>(I)], index_[static_cast<size_t>(J)]);
  positions_valid_ = false;
  searches_ = 0;
}

void TRecordsCache::MoveRecord(Integer From, Integer To) {
  if (From < 0 || To < 0 || From >= record_count_ || To >= record_count_) RaiseError(kCantMove);
  BuildIndex();
  auto at = [this](Integer i) { return index_.begin() + i; };
  // Rotation keeps the order of the records in between. [a,b,c,d] with From 1, To 3 gives
  // [a,c,d,b]; From 3, To 1 gives [a,d,b,c].
  if (From < To) std::rotate(at(From), at(From + 1), at(To + 1));
  else if (From > To) std::rotate(at(To), at(From), at(From + 1));
  // Each reordering drops the inverse map and restarts LogicalIndexOf's search count.
  positions_valid_ = false;
  searches_ = 0;
}

// Order[i] is the old 0-based position whose record moves to position i. For example, Order
// {2,0,1} on [a,b,c] gives [c,a,b].
void TRecordsCache::ReorderRecords(std::span<const Integer> Order) {
  const size_t count = Order.size();
  if (count > static_cast<size_t>(record_count_)) RaiseError(kCantMove);
  if (count == static_cast<size_t>(record_count_) && count > 0 && (!has_index_ || index_.size() == count)) {
    // The whole index: one pass checks Order, gathers the new index and
    // fills the positions (a record met twice already has one).
    positions_.assign(count, -1);
    // The map is marked invalid while being filled, so a RaiseError midway leaves no half-built
    // map in use. index_ itself changes only at the swap.
    positions_valid_ = false;
    searches_ = 0;
    std::vector<Integer> reordered(count);
    for (size_t i = 0; i < count; ++i) {
      const Integer from = Order[i];
      if (from < 0 || static_cast<size_t>(from) >= count) RaiseError(kCantMove);
      const Integer physical = has_index_ ? index_[static_cast<size_t>(from)] : from + 1;
      Integer& position = positions_[static_cast<size_t>(physical - 1)];
      // An old position met twice maps to a physical record already placed.
      if (position >= 0) RaiseError(kCantMove);
      position = static_cast<Integer>(i);
      reordered[i] = physical;
    }
    index_.swap(reordered);
    has_index_ = true;
    positions_valid_ = true;
    return;
  }
  // A shorter Order rearranges only the first count positions, and its entries must be a
  // permutation of 0..count-1.
  std::vector<bool> seen(count, false);
  for (Integer i : Order) {
    if (i < 0 || static_cast<size_t>(i) >= count || seen[static_cast<size_t>(i)]) RaiseError(kCantMove);
    seen[static_cast<size_t>(i)] = true;
  }
  BuildIndex();
  std::vector<Integer> reordered(count);
  for (size_t i = 0; i < count; ++i) reordered[i] = index_[static_cast<size_t>(Order[i])];
  std::copy(reordered.begin(), reordered.end(), index_.begin());
  positions_valid_ = false;
  searches_ = 0;
}

// Physical lists physical numbers for the first logical positions. A full list replaces the index.
// A shorter one must hold exactly the records already at those positions, in any order.
void TRecordsCache::SetOrder(std::vector<Integer>&& Physical) {
  const size_t count = Physical.size();
  const auto records = static_cast<size_t>(record_count_);
  if (count > records) RaiseError(kCantMove);
  // Per physical record: 1 may come (it stands at one of the first count
  // positions), 2 came.
  std::vector<Byte> state(records, count == records ? 1 : 0);
  if (count < records)
    for (size_t i = 0; i < count; ++i) state[static_cast<size_t>(has_index_ ? index_[i] - 1 : static_cast<Integer>(i))] = 1;
  for (Integer p : Physical) {
    if (p < 1 || static_cast<size_t>(p) > records || state[static_cast<size_t>(p - 1)] != 1) RaiseError(kCantMove);
    state[static_cast<size_t>(p - 1)] = 2;
  }
  if (count == records) {
    index_ = std::move(Physical);
    has_index_ = true;
  } else {
    BuildIndex();
    std::copy(Physical.begin(), Physical.end(), index_.begin());
  }
  positions_valid_ = false;
  searches_ = 0;
}

// Position is the 0-based logical place of the new record, which takes the next physical number.
// [1,2,3] with Position 1 becomes [1,4,2,3].
void TRecordsCache::InsertRecord(Integer Position) {
  if (Position < 0 || Position > record_count_) RaiseError(kCantMove);
  // All checks come before any allocation, so a refusal leaves the cache as it was.
  if (record_count_ == INT32_MAX) RaiseError(kOutOfRange);
  EnsureBlocks(record_count_ + 1);
  if (strings_) EnsureStringRows(*strings_, record_count_ + 1);
  BuildIndex();
  ++record_count_;
  index_.insert(index_.begin() + Position, record_count_);
  positions_valid_ = false;
  searches_ = 0;
}

// An estimate from allocated sizes, including the two buffer-size copies work_ and scratch_.
size_t TRecordsCache::MemoryUsed() const {
  size_t bytes = (blocks_.capacity() + log_blocks_.capacity()) * sizeof(void*) +
                 (blocks_.size() + log_blocks_.size()) * static_cast<size_t>(block_size_) +
                 index_.capacity() * sizeof(Integer) + log_slots_.capacity() * sizeof(Integer) +
                 2 * static_cast<size_t>(buffer_size_);
  if (strings_) bytes += strings_->MemoryUsed();
  if (log_strings_) bytes += log_strings_->MemoryUsed();
  return bytes;
}
