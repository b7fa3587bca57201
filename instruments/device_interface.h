#pragma once
// The types through which the program talks to a framed device: the typed
// data block that carries every argument and reply, the abstract device with
// its four coded operations, the listener for the device's notifications and
// the fixed-capacity receive buffer.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/win_types.h"

// Element types of a data block.
constexpr int DATA_FLOAT = 1;
constexpr int DATA_INT = 2;
constexpr int DATA_CHAR = 3;
constexpr int DATA_RAW = 4;

// A typed value or array. With a count of 0 the block is a scalar held in its
// value word (an int, the bits of a float, or a char in the low byte); with a
// count above 0 the elements lie in the block's own storage.
class CDataBlock {
 public:
  explicit CDataBlock(int type = DATA_INT, unsigned count = 0);
  CDataBlock(const CDataBlock& src);
  ~CDataBlock();
  CDataBlock& operator=(const CDataBlock& src);

  // The type; the element count goes to *count when given.
  int GetType(unsigned* count = nullptr) const;
  unsigned GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }
  // Makes room for count elements of the type. Type 4 with count 0 empties
  // the block (type unchanged) and gives false; a failed allocation empties it
  // and gives false. A count of 0 with another type keeps the value word, so a
  // scalar survives a change of type.
  bool SetSize(int type, unsigned count);

  static int ElementSize(int type) { return (type == DATA_FLOAT || type == DATA_INT) ? 4 : 1; }

  // Scalar access to the value word.
  std::uint32_t GetValue() const { return m_value; }
  void SetValue(std::uint32_t word) { m_value = word; }
  int GetInt() const { return static_cast<int>(m_value); }
  float GetFloat() const;
  char GetChar() const { return static_cast<char>(m_value & 0xFF); }
  void SetInt(int v);     // int scalar
  void SetFloat(float v); // float scalar
  void SetChar(char c);   // char scalar

  // Element access (null while the block holds no elements).
  void* GetData() const { return m_count > 0 ? m_storage : nullptr; }
  float* Floats() const { return static_cast<float*>(GetData()); }
  int* Ints() const { return static_cast<int*>(GetData()); }
  char* Chars() const { return static_cast<char*>(GetData()); }
  unsigned char* Bytes() const { return static_cast<unsigned char*>(GetData()); }
  // Makes the block an array of the type holding a copy of the data.
  bool Assign(int type, const void* data, unsigned count);

  SYSTEMTIME m_time{};  // date and time carried by clock, log and mark frames

 private:
  std::uint32_t m_value = 0;
  void* m_storage = nullptr;
  int m_capacity = 0;  // bytes
  unsigned m_count = 0;
  int m_type = DATA_INT;
};

// Receiver of a device's notifications. Both calls run on the device's reader
// thread; the block lives only during the call.
class CInstrumentListener {
 public:
  virtual ~CInstrumentListener() = default;
  virtual int OnParameter(int code, CDataBlock& block) = 0;
  virtual int OnEvent(int event, CDataBlock& block) = 0;
};

// The abstract device. The coded operations return -1 (not supported) unless
// a device class overrides them.
class CDeviceInterface {
 public:
  CDeviceInterface() = default;
  virtual ~CDeviceInterface() = default;
  CDeviceInterface(const CDeviceInterface&) = delete;
  CDeviceInterface& operator=(const CDeviceInterface&) = delete;

  virtual int SetParameter(int code, CDataBlock& block);
  virtual int GetParameter(int code, CDataBlock& block);
  virtual int Execute(int operation, CDataBlock& block);
  virtual int Query(int operation, CDataBlock& block);
  virtual int Open() = 0;
  virtual int Close() = 0;

  // The listener may be changed while notifications arrive: a change waits
  // for a notification in progress to be handed over.
  void SetListener(CInstrumentListener* listener);
  CInstrumentListener* GetListener() const;

  int GetReplyTimeout() const { return m_nReplyTimeout; }
  void SetReplyTimeout(int ms) { m_nReplyTimeout = ms; }

  static int NotSupported() { return -1; }

 protected:
  // Hands a notification to the listener, if one is set; 0 without one.
  int NotifyParameter(int code, CDataBlock& block);
  int NotifyEvent(int event, CDataBlock& block);

 private:
  // The listener pointer: set by the user interface, used by the reader thread
  // for each notification (held during the listener call).
  mutable std::recursive_mutex m_listenerLock;
  CInstrumentListener* m_pListener = nullptr;
  // Set by the thread of a waiting command, read by every sending thread
  // (the reader's no-reply sends too).
  std::atomic<int> m_nReplyTimeout{0};
};

// A byte buffer of fixed capacity whose content is always followed by a 0, so
// that it can be searched as text.
class CByteBuffer {
 public:
  explicit CByteBuffer(int capacity);  // throws std::bad_alloc
  ~CByteBuffer();
  CByteBuffer(const CByteBuffer&) = delete;
  CByteBuffer& operator=(const CByteBuffer&) = delete;

  // Throws std::bad_alloc and appends nothing when the bytes do not fit.
  void Append(int count, const void* data);
  // Removes up to count bytes at position; the number removed.
  int Remove(int position, int count);
  void Clear();
  int GetLength() const { return m_length; }
  int GetCapacity() const { return m_capacity; }
  unsigned char* GetData() const { return m_data; }

 private:
  int m_capacity;
  int m_length = 0;
  unsigned char* m_data;
};
