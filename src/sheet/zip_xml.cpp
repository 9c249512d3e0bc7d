/*
 * Reads zip entries through libzip and feeds XML ones to expat in pieces, so that a large part
 * never has to be in memory whole. Xml_Stream::Step pulls a piece from its Zip_Entry_Stream, which
 * adds the bytes to its own count and to the archive's shared one, then hands the piece to the
 * parser, whose callbacks forward to the handler. Open must come before Step, and the archive and
 * the handler must outlive the stream that uses them. Failures come back as false or -1, with the
 * reason in the error argument.
 */
#include "sheet/zip_xml.h"

#include <cstring>

#include <expat.h>
#include <zip.h>

namespace korvend {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::int64_t kRatio_Free = 1 << 20;  // the ratio is looked at past this many bytes

Sheet_Error Error_Of(int zip_code) {
  switch (zip_code) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
      return Sheet_Error::Encrypted;
    case ZIP_ER_OPEN:
    case ZIP_ER_MEMORY:
      return Sheet_Error::Cannot_Open;
    default:
      return Sheet_Error::Corrupt;
  }
}

}  // namespace

Zip_Archive::~Zip_Archive() {
  // Discarding closes the archive without writing anything back. Entries opened from it must be
  // closed before this point.
  if (zip_) zip_discard(zip_);
}

Sheet_Error Zip_Archive::Open(const std::string& path) {
  int code = 0;
  zip_ = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip_) return code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ ? Sheet_Error::Cannot_Open
                                                                                       : Sheet_Error::Corrupt;
  return Sheet_Error::None;
}

bool Zip_Archive::Has(const std::string& name) const { return zip_ && zip_name_locate(zip_, name.c_str(), 0) >= 0; }

std::int64_t Zip_Archive::Stated_Size(const std::string& name) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (!zip_ || zip_stat(zip_, name.c_str(), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) return -1;
  return static_cast<std::int64_t>(stat.size);
}

bool Zip_Archive::Read_All(const std::string& name, std::string& bytes, std::int64_t max, Sheet_Error& error) {
  bytes.clear();
  Zip_Entry_Stream entry;
  if (!entry.Open(*this, name, error)) return false;
  char piece[16 * 1024];
  for (;;) {
    const std::int64_t got = entry.Read(piece, sizeof piece, error);
    if (got < 0) return false;
    if (got == 0) return true;
    // Checked before the append, so bytes never grows past max; on failure it keeps the pieces
    // read so far.
    if (static_cast<std::int64_t>(bytes.size()) + got > max) {
      error = Sheet_Error::Too_Large;
      return false;
    }
    bytes.append(piece, static_cast<std::size_t>(got));
  }
}

bool Zip_Entry_Stream::Open(Zip_Archive& archive, const std::string& name, Sheet_Error& error) {
  Close();
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat(archive.Handle(), name.c_str(), 0, &stat) != 0) {
    error = Sheet_Error::Corrupt;
    return false;
  }
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
    error = Sheet_Error::Encrypted;
    return false;
  }
  file_ = zip_fopen(archive.Handle(), name.c_str(), 0);
  if (!file_) {
    error = Error_Of(zip_error_code_zip(zip_get_error(archive.Handle())));
    return false;
  }
  archive_ = &archive;
  done_ = 0;
  size_ = (stat.valid & ZIP_STAT_SIZE) ? static_cast<std::int64_t>(stat.size) : 0;
  compressed_ = (stat.valid & ZIP_STAT_COMP_SIZE) ? static_cast<std::int64_t>(stat.comp_size) : 0;
  return true;
}

std::int64_t Zip_Entry_Stream::Read(char* buffer, std::size_t capacity, Sheet_Error& error) {
  if (!file_) {
    error = Sheet_Error::Corrupt;
    return -1;
  }
  const zip_int64_t got = zip_fread(file_, buffer, capacity);
  if (got < 0) {
    error = Error_Of(zip_error_code_zip(zip_file_get_error(file_)));
    return -1;
  }
  done_ += got;
  // The archive's total is not lowered when an entry closes, so reading the same entry again
  // counts again.
  archive_->Inflated() += got;
  // A whole-number ratio of inflated to compressed bytes: 3,000,000 from 10,000 is 300. A missing
  // or zero compressed size is taken as 1, which avoids a division by zero.
  const bool bomb = done_ > kRatio_Free && done_ / (compressed_ > 0 ? compressed_ : 1) > kMax_Ratio;
  if (done_ > kMax_Entry_Bytes || archive_->Inflated() > kMax_Read_Bytes || bomb) {
    error = Sheet_Error::Too_Large;
    return -1;
  }
  return got;
}

void Zip_Entry_Stream::Close() {
  if (file_) zip_fclose(file_);
  // Null makes a second Close do nothing. done_ and size_ are kept, so progress can still be asked
  // for after the end.
  file_ = nullptr;
}

std::string_view Local_Name(const char* name) {
  const char* local = name;
  for (const char* p = name; *p; ++p)
    if (*p == ':') local = p + 1;
  return std::string_view(local);
}

const char* Attribute(const char** attributes, std::string_view local) {
  for (const char** a = attributes; a && a[0]; a += 2) {
    const char* name = a[0];
    // A namespace declaration (xmlns, xmlns:r) is no attribute of the element.
    if (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':')) continue;
    if (Local_Name(name) == local) return a[1];
  }
  return nullptr;
}

Xml_Stream::Xml_Stream(Xml_Handler& handler) : handler_(handler), buffer_(new char[kPiece]) {}

Xml_Stream::~Xml_Stream() {
  if (parser_) XML_ParserFree(parser_);
}

bool Xml_Stream::Open(Zip_Archive& archive, const std::string& name, Sheet_Error& error) {
  if (parser_) XML_ParserFree(parser_);
  refused_ = stopped_ = finished_ = false;
  // Without namespace processing: the names keep their prefixes, which
  // Local_Name drops (the readers look at local names alone; resolving each
  // name's namespace made an .ods's content.xml a quarter slower to read).
  parser_ = XML_ParserCreate(nullptr);
  if (!parser_) {
    error = Sheet_Error::Cannot_Open;
    return false;
  }
  // Expat gives this pointer back to the static callbacks, so the stream must stay at one address
  // while the parser lives.
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, &On_Start, &On_End);
  XML_SetCharacterDataHandler(parser_, &On_Text);
  XML_SetStartDoctypeDeclHandler(parser_, &On_Doctype);
  XML_SetEntityDeclHandler(parser_, &On_Entity);
  return entry_.Open(archive, name, error);
}

bool Xml_Stream::Step(Sheet_Error& error) {
  error = Sheet_Error::None;
  if (finished_ || stopped_) return false;
  const std::int64_t got = entry_.Read(buffer_.get(), kPiece, error);
  if (got < 0) return false;
  // An empty read is the end. Expat is then called once more with the final flag, which is how a
  // document cut off in the middle is found and becomes Corrupt.
  const bool last = got == 0;
  if (XML_Parse(parser_, buffer_.get(), static_cast<int>(got), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
    // A refusal, a wanted stop and malformed XML all come back from expat as a status other than
    // OK; the two flags tell them apart.
    if (refused_) {
      error = Sheet_Error::Entities;
      return false;
    }
    if (stopped_) return false;
    error = Sheet_Error::Corrupt;
    return false;
  }
  if (last) {
    finished_ = true;
    entry_.Close();
    return false;
  }
  return true;
}

bool Xml_Stream::Run(Sheet_Error& error) {
  // Step returns false at the end as well as on failure, so error alone tells which. A Stop by the
  // handler leaves it None and counts as success.
  while (Step(error)) {
  }
  return error == Sheet_Error::None;
}

void Xml_Stream::Stop() {
  if (!stopped_ && parser_) {
    stopped_ = true;
    // XML_FALSE makes the stop final. Expat may still deliver some callbacks afterwards, which is
    // why On_Start, On_End and On_Text look at stopped_.
    XML_StopParser(parser_, XML_FALSE);
  }
}

void Xml_Stream::On_Start(void* self, const char* name, const char** attributes) {
  auto* stream = static_cast<Xml_Stream*>(self);
  if (!stream->stopped_) stream->handler_.Start(Local_Name(name), attributes);
}

void Xml_Stream::On_End(void* self, const char* name) {
  auto* stream = static_cast<Xml_Stream*>(self);
  if (!stream->stopped_) stream->handler_.End(Local_Name(name));
}

void Xml_Stream::On_Text(void* self, const char* text, int length) {
  auto* stream = static_cast<Xml_Stream*>(self);
  if (!stream->stopped_) stream->handler_.Text(std::string_view(text, static_cast<std::size_t>(length)));
}

void Xml_Stream::On_Doctype(void* self, const char*, const char*, const char*, int) {
  auto* stream = static_cast<Xml_Stream*>(self);
  // Sets refused_ and not stopped_, so that Step reports Entities instead of a normal end.
  stream->refused_ = true;
  XML_StopParser(stream->parser_, XML_FALSE);
}

void Xml_Stream::On_Entity(void* self, const char*, int, const char*, int, const char*, const char*, const char*,
                           const char*) {
  auto* stream = static_cast<Xml_Stream*>(self);
  stream->refused_ = true;
  XML_StopParser(stream->parser_, XML_FALSE);
}

}  // namespace korvend
