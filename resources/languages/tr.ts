<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Güncellemeler denetleniyor...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Güncellemeler denetleniyor</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>İptal</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>İndiriliyor...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Kalan süre</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>Zaten en son sürümü kullanıyorsunuz</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Devam</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Geçerli sürüm</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>İndirme tamamlandı!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>İndirme başarısız oldu!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Güncelleme paketi doğrulanamadı.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Yeterli boş disk alanı yok.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Bu ürünün başka bir güncellemesi zaten çalışıyor.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>Güncelleme %1 içinde güvenle saklanamıyor: başka bir kullanıcıya ait ya da başka bir kullanıcı tarafından değiştirilebilir.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Kurulum programı başlatılamadı.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Güncelleme sunucusu güncellemeyi eksiksiz tanımlamadı.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Kurulum için programın yeniden başlatılması gerekiyor. Devam etmek istiyor musunuz?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Daha sonra</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Tamam</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Lütfen ağ bağlantınızın çalıştığından emin olun ve yeniden deneyin.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Çık</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Yeniden dene</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Güncelleme denetimi başarısız oldu!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Ana sayfa</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Çık</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Yeni bir sürüm mevcut.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Kapat</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Sürüm notları</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Yayın tarihi</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Yazılım Güncellemesi</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Güncelle</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Sürüm</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 dakika</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 saniye</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 dakika</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 saniye</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>yaklaşık %1 saat</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>yaklaşık bir saat</translation>
    </message>
</context>
</TS>
