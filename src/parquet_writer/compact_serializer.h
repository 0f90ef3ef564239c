// Thrift compact serialisation of the format's records into a buffer that is
// reused from one record to the next.
#pragma once

#include <thrift/TBase.h>
#include <thrift/protocol/TCompactProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <memory>
#include <string_view>

namespace samplerows::parquet {

class CompactSerializer {
 public:
  CompactSerializer() = default;
  // A copy starts with buffers of its own: serialised bytes are never shared.
  CompactSerializer(const CompactSerializer&) {}
  CompactSerializer& operator=(const CompactSerializer&) { return *this; }
  CompactSerializer(CompactSerializer&&) noexcept = default;
  CompactSerializer& operator=(CompactSerializer&&) noexcept = default;
  ~CompactSerializer() = default;

  // The record's bytes, valid until the next call on this serializer.
  std::string_view serialize(const apache::thrift::TBase& record);

 private:
  using Buffer = apache::thrift::transport::TMemoryBuffer;
  using Protocol = apache::thrift::protocol::TCompactProtocolT<Buffer>;

  std::shared_ptr<Buffer> buffer_;
  std::unique_ptr<Protocol> protocol_;
};

}  // namespace samplerows::parquet
