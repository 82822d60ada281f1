// The XML underneath the InkML reader: libxml2 run in its safe form (no
// network, no document type declarations, so no entities of any kind), its
// errors kept in the result instead of printed, each libxml2 object held by
// one owner, and every element tagged with the byte offset of its start tag
// so that faults found later can still name their line and column.
#pragma once
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::ink::xml {

struct doc_free {
  void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
struct parser_free {
  void operator()(xmlParserCtxt *parser) const { xmlFreeParserCtxt(parser); }
};
struct string_free {
  void operator()(xmlChar *text) const { xmlFree(text); }
};
using unique_doc = std::unique_ptr<xmlDoc, doc_free>;
using unique_parser = std::unique_ptr<xmlParserCtxt, parser_free>;
using unique_string = std::unique_ptr<xmlChar, string_free>;

struct place {
  unsigned line = 1;
  unsigned column = 1;
};

struct fault {
  place where;
  std::string what;
};

struct parsed {
  unique_doc doc;              // set when the document is well formed
  std::optional<fault> error;  // set otherwise
};

// Parses the document. Refuses a document type declaration (the only way to
// declare entities), reads nothing but the given bytes.
parsed parse(std::string_view text);

// Where in the text a byte offset lies: line and column count from 1, the
// column in characters.
place place_of(std::string_view text, size_t offset);

// The byte offset of an element's '<' in the parsed text.
size_t start_of(const xmlNode *element, std::string_view text);

// The byte offset just past the '>' of an element's start tag (its content).
size_t content_of(const xmlNode *element);

}  // namespace quillmere::ink::xml
