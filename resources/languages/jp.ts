<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Lumora ツールキット</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>アップデートを確認しています...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>更新を確認しています</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>ダウンロード中...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>残り時間</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>お使いのバージョンは最新です</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>続行</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>現在のバージョン</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>ダウンロードが完了しました！</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>ダウンロードに失敗しました！</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>更新パッケージを検証できませんでした。</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>ディスクの空き容量が不足しています。</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>この製品の別の更新がすでに実行中です。</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>%1 に更新を安全に保存できません。ほかのユーザーが所有しているか、ほかのユーザーが変更できます。</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>インストーラーを起動できませんでした。</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>更新サーバーが更新の内容を完全に示しませんでした。</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>インストールにはプログラムの再起動が必要です。続行しますか？</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>ネットワーク接続が正常であることを確認してから、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>再試行</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>アップデートの確認に失敗しました！</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>ホーム</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>新しいバージョンが利用可能です。</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>リリースノート</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>リリース日</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>ソフトウェアの更新</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1分</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1秒</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1分</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1秒</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>約%1時間</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>約1時間</translation>
    </message>
</context>
</TS>
