/*
 * Manages the memory behind typed values and received bytes, and passes a device's notifications
 * on. After construction, SetInt, SetFloat, SetChar, Assign and assignment all resize through
 * SetSize, so pointer, capacity and count change together. The base operations merely refuse,
 * leaving the work to overrides. Notifications and listener changes share one lock, so another
 * thread cannot exchange the listener in the middle of a call.
 */
#include "instruments/device_interface.h"

#include <cstdlib>
#include <cstring>
#include <new>

// ---- CDataBlock ------------------------------------------------------------

CDataBlock::CDataBlock(int type, unsigned count) : m_type(type) {
  if (count > 0) {
    // The limit below exists because the capacity is kept in an int. When no memory is obtained
    // the block keeps its type but has count 0, so it reads as a scalar.
    const std::size_t bytes = static_cast<std::size_t>(count) * ElementSize(type);
    m_storage = bytes <= 0x7FFFFFFF ? std::calloc(bytes, 1) : nullptr;
    if (m_storage) {
      m_capacity = static_cast<int>(bytes);
      m_count = count;
    }
  }
}

CDataBlock::CDataBlock(const CDataBlock& src) { *this = src; }

CDataBlock::~CDataBlock() { std::free(m_storage); }

int CDataBlock::GetType(unsigned* count) const {
  if (count) *count = m_count;
  return m_type;
}

bool CDataBlock::SetSize(int type, unsigned count) {
  const std::size_t bytes = static_cast<std::size_t>(count) * ElementSize(type);
  if (type == DATA_RAW && count == 0) {
    m_count = 0;
    m_capacity = 0;
    std::free(m_storage);
    m_storage = nullptr;
    return false;
  }
  // Storage is not shrunk for a smaller request: going from 100 ints to 10 keeps 400 bytes of
  // capacity, and only the count tells how many elements are valid.
  if (bytes > static_cast<std::size_t>(m_capacity)) {
    void* grown = bytes <= 0x7FFFFFFF ? std::realloc(m_storage, bytes) : nullptr;
    if (!grown) {
      std::free(m_storage);
      m_storage = nullptr;
      m_count = 0;
      m_capacity = 0;
      return false;
    }
    m_storage = grown;
    m_capacity = static_cast<int>(bytes);
  }
  m_count = count;
  m_type = type;
  return true;
}

CDataBlock& CDataBlock::operator=(const CDataBlock& src) {
  if (this == &src) return *this;
  m_time = src.m_time;
  if (!SetSize(src.m_type, src.m_count)) return *this;
  if (m_count > 0) {
    std::size_t bytes;
    // Float, int and char blocks copy exactly their elements; raw blocks copy the smaller of the
    // two capacities, which can include bytes beyond the count.
    if (src.m_type == DATA_FLOAT || src.m_type == DATA_INT) bytes = 4u * m_count;
    else if (src.m_type == DATA_CHAR) bytes = m_count;
    else bytes = static_cast<std::size_t>(m_capacity < src.m_capacity ? m_capacity : src.m_capacity);
    std::memcpy(m_storage, src.m_storage, bytes);
  } else {
    m_value = src.m_value;
  }
  return *this;
}

float CDataBlock::GetFloat() const {
  float f;
  std::memcpy(&f, &m_value, sizeof f);
  return f;
}

void CDataBlock::SetInt(int v) {
  SetSize(DATA_INT, 0);
  m_value = static_cast<std::uint32_t>(v);
}

void CDataBlock::SetFloat(float v) {
  SetSize(DATA_FLOAT, 0);
  std::memcpy(&m_value, &v, sizeof v);
}

void CDataBlock::SetChar(char c) {
  SetSize(DATA_CHAR, 0);
  // The unsigned cast prevents sign extension: a char of -1 is stored as 0xFF, not 0xFFFFFFFF.
  m_value = static_cast<unsigned char>(c);
}

bool CDataBlock::Assign(int type, const void* data, unsigned count) {
  if (count == 0) {
    // SetSize would free the storage and report false for raw with count 0, so char stands in for
    // it and the real type is set afterwards.
    SetSize(type == DATA_RAW ? DATA_CHAR : type, 0);
    m_type = type;
    return true;
  }
  if (!SetSize(type, count)) return false;
  std::memcpy(m_storage, data, static_cast<std::size_t>(count) * ElementSize(type));
  return true;
}

// ---- CDeviceInterface ------------------------------------------------------

int CDeviceInterface::SetParameter(int, CDataBlock&) { return NotSupported(); }
int CDeviceInterface::GetParameter(int, CDataBlock&) { return NotSupported(); }
int CDeviceInterface::Execute(int, CDataBlock&) { return NotSupported(); }
int CDeviceInterface::Query(int, CDataBlock&) { return NotSupported(); }

void CDeviceInterface::SetListener(CInstrumentListener* listener) {
  std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
  m_pListener = listener;
}

CInstrumentListener* CDeviceInterface::GetListener() const {
  std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
  return m_pListener;
}

int CDeviceInterface::NotifyParameter(int code, CDataBlock& block) {
  std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
  return m_pListener ? m_pListener->OnParameter(code, block) : 0;
}

int CDeviceInterface::NotifyEvent(int event, CDataBlock& block) {
  std::lock_guard<std::recursive_mutex> lock(m_listenerLock);
  return m_pListener ? m_pListener->OnEvent(event, block) : 0;
}

// ---- CByteBuffer -----------------------------------------------------------

CByteBuffer::CByteBuffer(int capacity) : m_capacity(capacity > 0 ? capacity : 0) {
  m_data = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(m_capacity) + 1, 1));
  if (!m_data) throw std::bad_alloc();
}

CByteBuffer::~CByteBuffer() { std::free(m_data); }

void CByteBuffer::Append(int count, const void* data) {
  if (count <= 0) return;
  // Comparing with the free space avoids the overflow that adding count to the length could cause.
  if (count > m_capacity - m_length) throw std::bad_alloc();
  std::memcpy(m_data + m_length, data, static_cast<std::size_t>(count));
  m_length += count;
  m_data[m_length] = 0;
}

int CByteBuffer::Remove(int position, int count) {
  if (position < 0 || position >= m_length || count <= 0) return 0;
  // Cuts the count to what is there: with length 10, position 7 and count 5, n is 3 and nothing is
  // left to move down.
  const int n = count < m_length - position ? count : m_length - position;
  std::memmove(m_data + position, m_data + position + n, static_cast<std::size_t>(m_length - position - n));
  m_length -= n;
  m_data[m_length] = 0;
  return n;
}

void CByteBuffer::Clear() {
  std::memset(m_data, 0, static_cast<std::size_t>(m_capacity));
  m_length = 0;
  m_data[0] = 0;
}
