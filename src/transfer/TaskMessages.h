// Numbers of the messages between the main window and the workers, in one place. Requests go
// into a worker's inbox, results to the owner; the two directions are separate channels, which
// is why 23 can serve as both.
#pragma once

#include <cstdint>

namespace korvel {

// Requests (into a worker's inbox).
inline constexpr std::uint16_t kMsgDownloadOneFile = 3;                 // TDownloadFileData
inline constexpr std::uint16_t kMsgInstallOrUpdateApplication = 4;      // TInstallOrUpdateInfo
inline constexpr std::uint16_t kMsgDownloadVersionChange = 5;           // TViewVersionChangeFileReport
inline constexpr std::uint16_t kMsgCheckValidity = 14;                  // TValidationReport
inline constexpr std::uint16_t kMsgDownloadXMLComplete = 15;            // integer result code
inline constexpr std::uint16_t kMsgDownloadAppPackage = 17;             // TInstallOrUpdateInfo
inline constexpr std::uint16_t kMsgDownloadAppVersionXMLComplete = 18;  // integer result code
inline constexpr std::uint16_t kMsgDownloadAppPackageComplete = 19;     // TInstallOrUpdateInfo
inline constexpr std::uint16_t kMsgDownloadAppSetupComplete = 20;       // integer result code
inline constexpr std::uint16_t kMsgDownloadVersionChangeComplete = 23;  // integer result code
inline constexpr std::uint16_t kMsgDownloadXMLFiles = 28;               // TDownloadFileDataList

// Results (to the owner, the main window).
inline constexpr std::uint16_t kMsgProgress = 6;                 // TProgressReport
inline constexpr std::uint16_t kMsgStartFileSwapper = 7;         // TStringListPayload of three paths
inline constexpr std::uint16_t kMsgValidationResult = 16;        // TValidationReport
inline constexpr std::uint16_t kMsgUpdateResult = 21;            // TInstallUpdateReport
inline constexpr std::uint16_t kMsgInstallResult = 22;           // TInstallUpdateReport
inline constexpr std::uint16_t kMsgVersionChangeResult = 23;     // TViewVersionChangeFileReport
inline constexpr std::uint16_t kMsgDownloadXMLFilesComplete = 27;  // TDownloadFileDataList or no object

}  // namespace korvel
