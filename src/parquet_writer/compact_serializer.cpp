#include "parquet_writer/compact_serializer.h"

#include <cstdint>

namespace samplerows::parquet {

std::string_view CompactSerializer::serialize(const apache::thrift::TBase& record) {
  // Made on first use, so moved-from and copied serializers work too.
  if (!protocol_) {
    buffer_ = std::make_shared<Buffer>();
    protocol_ = std::make_unique<Protocol>(buffer_);
  }
  // Rewinds without giving the memory back.
  buffer_->resetBuffer();
  record.write(protocol_.get());
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  buffer_->getBuffer(&data, &size);
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace samplerows::parquet
