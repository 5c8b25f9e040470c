/*
 * Reads isOpen, title and filter (all required); the answer step runs the platform file dialog,
 * records the chosen path for the calling object and always answers success with that path.
 */
#include "legacy/handlers/SelFileHdl.h"

#include "legacy/util/AnswerWriter.h"
#include "legacy/util/PickedFiles.h"
#include "legacy/util/RequestFields.h"
#include "platform/dialog/FileDialog.h"

namespace sigvale::legacy {

bool selFileHdl::doInitReq(const std::string& paramsUtf8) {
  RequestFields f;
  return f.parse(paramsUtf8) && f.readBool("isOpen", isOpen_) && f.readStr("title", title_) &&
         f.readStr("filter", filter_);
}

bool selFileHdl::doGetResp(std::string& answerUtf8) {
  platform::FileDialogRequest request;
  request.open = isOpen_;
  request.title = title_;
  request.filter = filter_;  // description|pattern|... pairs, as the dialog takes them
  const std::u16string chosen = platform::runFileDialog(request);
  // Recording is skipped when no PickedFiles is current; an empty, cancelled choice is passed to
  // add too.
  if (PickedFiles* picked = currentPickedFiles()) picked->add(chosen);
  AnswerWriter w;
  writeRetOk(w);
  writeStr(w, u"result", chosen);
  answerUtf8 = w.finish();
  return true;
}

}  // namespace sigvale::legacy
