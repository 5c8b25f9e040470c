#pragma once
// The request fields of each route of the core library, as its handlers read them: the exports
// answer a refused request with one code, so the tool itself tells which field was wrong.
#include <string>
#include <vector>

namespace sigvale::cli {

enum class FieldType { String, Unsigned, Bool, Base64, StringList };

struct RouteField {
  const char* name;
  FieldType type;
};

struct RouteFields {
  const char* route;
  std::vector<RouteField> fields;
};

// Every route the tool knows, standard edition first.
const std::vector<RouteFields>& knownRoutes();
const RouteFields* findRoute(const std::string& route);
const char* typeName(FieldType type);

// What is wrong with `params` (UTF-8 JSON) for the route, one line per problem; empty when the
// tool cannot tell (unknown route, or the fields look right).
std::vector<std::string> fieldProblems(const RouteFields& route, const std::string& params);

}  // namespace sigvale::cli
