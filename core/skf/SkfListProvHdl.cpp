/*
 * Lists the installed SKF providers under "skfDevInfos", each entry with its name and type 0. The
 * result of the provider listing is not checked, so the answer always ends with kOk.
 */
#include "core/skf/SkfListProvHdl.h"

#include "core/gateway/AnswerWriters.h"
#include "core/gateway/AnswerWriters.h"
#include "core/gateway/Log.h"
#include "core/gateway/ResultCodes.h"
#include "core/services/HandlerSteps.h"
#include "core/skf/SkfProvInfo.h"

namespace sigvale {

uint32_t SkfListProvHdl::doInitReq(const JsonDoc& doc) {
  return RequestFields(doc).uint(u"mode", mode_).str(u"param", param_).result();
}

uint32_t SkfListProvHdl::doGetResp(JsonWriter& writer) {
  logField("mode", mode_);
  logField("param", param_);
  std::vector<SkfProvInfo> providers;
  listSkfPorvInfo(providers);
  writeKey(writer, u"skfDevInfos");
  writer.StartArray();
  for (const SkfProvInfo& p : providers) {
    writer.StartObject();
    writeStr(writer, u"name", p.provName);
    writeUint(writer, u"type", 0);
    writer.EndObject();
  }
  writer.EndArray();
  return finishAnswer(writer, rc::kOk);
}

}  // namespace sigvale
