/*
 * Wraps one application handle of a vendor SKF library. Containers are listed by asking the
 * library first for the name buffer's size and then for its contents. They are opened or created
 * by name only after checking that list, then handed to the target container with attach. The user
 * PIN is passed to the library in UTF-8.
 */
#include "core/skf/SkfApp.h"

#include <algorithm>

#include "core/skf/SkfContainer.h"
#include "core/skf/SkfNames.h"
#include "platform/text/Utf.h"

namespace sigvale {

uint32_t SkfApp::attach(const SkfProv* prov, HAPPLICATION handle) {
  if (isOpen()) return rc::kSkfHandleAlreadyHeld;
  prov_ = prov;
  handle_ = handle;
  return rc::kOk;
}

uint32_t SkfApp::detach() {
  if (!isOpen()) return rc::kSkfNotOpen;
  handle_ = nullptr;
  return rc::kOk;
}

uint32_t SkfApp::listContainers(std::vector<std::u16string>& names) const {
  names.clear();
  if (!isOpen()) return rc::kSkfContainerListEmpty;
  ULONG size = 0;
  prov_->call<skffn::EnumContainer>(SkfFn::EnumContainer, handle_, LPSTR{nullptr}, &size);
  // A size of 0 means there are no names, so the second call never runs and names stays empty.
  if (size == 0) return rc::kSkfContainerListEmpty;
  std::vector<char> buf(size, 0);
  ULONG got = size;
  prov_->call<skffn::EnumContainer>(SkfFn::EnumContainer, handle_, buf.data(), &got);
  // got is capped at the allocated size, so a larger length from the second call cannot read past
  // buf.
  names = splitSkfNames(buf.data(), std::min<size_t>(got, size));
  return rc::kOk;
}

uint32_t SkfApp::containerByName(const std::u16string& name, SkfContainer& target, bool create) const {
  // The target must be free, since attach would refuse a second handle after the library had
  // already opened or created the container.
  if (target.isOpen()) return create ? rc::kSkfCreateContainerAlreadyOpen : rc::kSkfContainerAlreadyOpen;
  std::vector<std::u16string> names;
  // A failing listing leaves names empty, so opening then reports not found while creating goes
  // ahead.
  listContainers(names);
  const bool listed = skfNameListed(names, name);
  if (create && listed) return rc::kSkfContainerExists;
  if (!create && !listed) return rc::kSkfContainerNotFound;
  std::string u8 = text::toU8(name);
  HCONTAINER h = nullptr;
  const uint32_t rv = create ? prov_->call<skffn::CreateContainer>(SkfFn::CreateContainer, handle_, u8.data(), &h)
                             : prov_->call<skffn::OpenContainer>(SkfFn::OpenContainer, handle_, u8.data(), &h);
  if (rv != rc::kOk) return rv;
  return target.attach(prov_, h);
}

uint32_t SkfApp::openContainer(const std::u16string& name, SkfContainer& target) const {
  return containerByName(name, target, false);
}

uint32_t SkfApp::createContainer(const std::u16string& name, SkfContainer& target) const {
  return containerByName(name, target, true);
}

uint32_t SkfApp::verifyUserPin(const std::u16string& pin, ULONG* retryCount) const {
  if (!retryCount) return rc::kSkfPinNoRetryCount;
  if (!isOpen()) return rc::kSkfNotOpen;
  std::string u8 = text::toU8(pin);
  const uint32_t rv = prov_->call<skffn::VerifyPIN>(SkfFn::VerifyPIN, handle_, softskf::USER_TYPE, u8.data(), retryCount);
  // The UTF-8 copy of the PIN is wiped before its memory goes back.
  std::fill(u8.begin(), u8.end(), '\0');
  return rv;
}

}  // namespace sigvale
