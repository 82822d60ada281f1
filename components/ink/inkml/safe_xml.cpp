// libxml2 in its safe form for the InkML reader; see safe_xml.h.
#include "safe_xml.h"

#include <cstdint>
#include <mutex>

namespace quillmere::ink::xml {
namespace {

// What one parse collects through its parser's own callbacks: nothing global,
// so that parses on many threads never meet.
struct collector {
  std::string_view text;
  std::optional<fault> error;
};

collector &collector_of(void *ctx) {
  return *static_cast<collector *>(static_cast<xmlParserCtxt *>(ctx)->_private);
}

void keep_error(void *ctx, xmlError *e) {
  if (!e || e->level < XML_ERR_ERROR) return;
  collector &c = collector_of(ctx);
  if (c.error) return;
  std::string what = e->message ? e->message : "malformed XML";
  while (!what.empty() && (what.back() == '\n' || what.back() == ' ')) what.pop_back();
  c.error = fault{{unsigned(e->line > 0 ? e->line : 1), unsigned(e->int2 > 0 ? e->int2 : 1)}, "XML: " + what};
}

// A DOCTYPE is the only place entities are declared: refusing it shuts out
// entity expansion (billion laughs) and external entities alike.
void refuse_doctype(void *ctx, const xmlChar *, const xmlChar *, const xmlChar *) {
  auto *parser = static_cast<xmlParserCtxt *>(ctx);
  collector &c = collector_of(ctx);
  if (!c.error) {
    const long at = xmlByteConsumed(parser);
    const size_t start = c.text.rfind("<!DOCTYPE", at >= 0 ? size_t(at) : c.text.size());
    c.error = fault{place_of(c.text, start == std::string_view::npos ? 0 : start),
                    "document type declarations are refused"};
  }
  xmlStopParser(parser);
}

// Builds the element as libxml2 does, then notes where its start tag ends:
// the parser stands on its '>' (or "/>").
void start_element(void *ctx, const xmlChar *localname, const xmlChar *prefix, const xmlChar *uri, int nb_namespaces,
                   const xmlChar **namespaces, int nb_attributes, int nb_defaulted, const xmlChar **attributes) {
  auto *parser = static_cast<xmlParserCtxt *>(ctx);
  const long at = xmlByteConsumed(parser);
  xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                        attributes);
  if (parser->node && at >= 0) {
    const bool empty = parser->input && parser->input->cur[0] == '/';
    parser->node->_private = reinterpret_cast<void *>(uintptr_t(at) + (empty ? 2 : 1));
  }
}

}  // namespace

parsed parse(std::string_view text) {
  // libxml2 sets up its global tables once, before any thread parses.
  static std::once_flag initialised;
  std::call_once(initialised, [] { xmlInitParser(); });

  parsed result;
  if (text.empty()) {
    result.error = fault{{}, "XML: Document is empty"};
    return result;
  }
  unique_parser parser(xmlCreateMemoryParserCtxt(text.data(), int(text.size())));
  if (!parser || !parser->sax) {
    result.error = fault{{}, "out of memory"};
    return result;
  }
  collector c{text, std::nullopt};
  parser->_private = &c;
  // No network, no DTD loading, no entity substitution (none of those flags);
  // the text is UTF-8 whatever its declaration says.
  xmlCtxtUseOptions(parser.get(), XML_PARSE_NONET | XML_PARSE_IGNORE_ENC | XML_PARSE_NOWARNING);
  parser->sax->serror = keep_error;
  parser->sax->internalSubset = refuse_doctype;
  parser->sax->externalSubset = nullptr;
  parser->sax->resolveEntity = nullptr;
  parser->sax->startElementNs = start_element;
  parser->linenumbers = 1;

  xmlParseDocument(parser.get());
  unique_doc doc(parser->myDoc);
  parser->myDoc = nullptr;
  if (!c.error && !parser->wellFormed) c.error = fault{{}, "XML: malformed document"};
  if (!c.error && !doc) c.error = fault{{}, "XML: no document"};
  if (c.error) {
    result.error = std::move(c.error);
    return result;
  }
  result.doc = std::move(doc);
  return result;
}

place place_of(std::string_view text, size_t offset) {
  if (offset > text.size()) offset = text.size();
  place p;
  for (size_t i = 0; i < offset; ++i) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b == '\n') {
      ++p.line;
      p.column = 1;
    } else if ((b & 0xC0) != 0x80) {
      ++p.column;
    }
  }
  return p;
}

size_t content_of(const xmlNode *element) { return size_t(reinterpret_cast<uintptr_t>(element->_private)); }

size_t start_of(const xmlNode *element, std::string_view text) {
  size_t at = content_of(element);
  if (at == 0 || at > text.size()) return 0;
  // '<' never appears inside a start tag's attribute values.
  while (at > 0 && text[at - 1] != '<') --at;
  return at > 0 ? at - 1 : 0;
}

}  // namespace quillmere::ink::xml
