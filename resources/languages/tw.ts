<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Lumora 工具組</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>正在檢查更新...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>正在檢查更新</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>正在下載...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>剩餘時間</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>目前已是最新版本</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>繼續</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>目前版本</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>下載完成！</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>下載失敗！</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>無法驗證更新套件。</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>磁碟可用空間不足。</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>此產品的另一個更新正在進行中。</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>無法在 %1 中安全地保存更新：它屬於其他使用者，或其他使用者可以變更它。</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>無法啟動安裝程式。</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>更新伺服器未完整描述此更新。</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>安裝需要重新啟動程式，是否繼續？</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>稍後</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>確定</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>請確認網路連線正常後再試一次。</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>結束</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>重試</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>檢查更新失敗！</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>首頁</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>結束</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>有新版本可用。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>關閉</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>版本資訊</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>發行日期</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>軟體更新</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 分鐘</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 秒</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 分鐘</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 秒</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>約 %1 小時</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>約 1 小時</translation>
    </message>
</context>
</TS>
