// Records every message box for as long as it lives; afterwards the headless presenter is back.
#pragma once

#include <memory>

#include "common/MessageDialogs.h"
#include "common/TRecordingPresenter.h"

namespace korvel::test {

class ScopedRecordingPresenter {
 public:
  ScopedRecordingPresenter() : m_presenter(std::make_shared<TRecordingPresenter>()) {
    InstallMessagePresenter(m_presenter);
  }
  ~ScopedRecordingPresenter() { InstallMessagePresenter(nullptr); }
  ScopedRecordingPresenter(const ScopedRecordingPresenter&) = delete;
  ScopedRecordingPresenter& operator=(const ScopedRecordingPresenter&) = delete;

  TRecordingPresenter* operator->() const { return m_presenter.get(); }
  TRecordingPresenter& operator*() const { return *m_presenter; }

 private:
  std::shared_ptr<TRecordingPresenter> m_presenter;
};

}  // namespace korvel::test
