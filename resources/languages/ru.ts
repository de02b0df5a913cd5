<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>FramelessWindow</name>
    <message>
        <source>Lumora toolkit</source>
        <translation>Инструментарий Lumora</translation>
    </message>
</context>
<context>
    <name>LoadingBox</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Checking for updatable version</source>
        <translation>Поиск обновлений...</translation>
    </message>
    <message>
        <source>Checking for updates</source>
        <translation>Поиск обновлений</translation>
    </message>
</context>
<context>
    <name>ProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Downloading...</source>
        <translation>Загрузка...</translation>
    </message>
    <message>
        <source>Time left </source>
        <translation>Оставшееся время</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Already the latest version</source>
        <translation>У вас уже установлена последняя версия</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Текущая версия</translation>
    </message>
    <message>
        <source>Download Complete!</source>
        <translation>Загрузка завершена!</translation>
    </message>
    <message>
        <source>Download failed!</source>
        <translation>Ошибка загрузки!</translation>
    </message>
    <message>
        <source>The update package could not be verified.</source>
        <translation>Не удалось проверить пакет обновления.</translation>
    </message>
    <message>
        <source>There is not enough free disk space.</source>
        <translation>Недостаточно свободного места на диске.</translation>
    </message>
    <message>
        <source>Another update of this product is already running.</source>
        <translation>Другое обновление этого продукта уже выполняется.</translation>
    </message>
    <message>
        <source>The update cannot be kept safely in %1: another user owns it or can change it.</source>
        <translation>Обновление нельзя безопасно хранить в %1: это место принадлежит другому пользователю или другой пользователь может его изменить.</translation>
    </message>
    <message>
        <source>The installer could not be started.</source>
        <translation>Не удалось запустить программу установки.</translation>
    </message>
    <message>
        <source>The update server did not describe the update completely.</source>
        <translation>Сервер обновлений описал обновление не полностью.</translation>
    </message>
    <message>
        <source>Installation requires a restart of the program, do you want to continue?</source>
        <translation>Для установки требуется перезапуск программы. Продолжить?</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Позже</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Please make sure your network connection is working and try again.</source>
        <translation>Убедитесь, что подключение к сети работает, и повторите попытку.</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Update check failed!</source>
        <translation>Не удалось проверить наличие обновлений!</translation>
    </message>
</context>
<context>
    <name>TrayWidget</name>
    <message>
        <source>Home</source>
        <translation>Главная</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выход</translation>
    </message>
</context>
<context>
    <name>UpdateInfoBox</name>
    <message>
        <source>A new version is available.</source>
        <translation>Доступна новая версия.</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Release notes</source>
        <translation>Примечания к выпуску</translation>
    </message>
    <message>
        <source>Released Date</source>
        <translation>Дата выпуска</translation>
    </message>
    <message>
        <source>Software updata</source>
        <translation>Обновление программы</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Обновить</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
</context>
<context>
    <name>VersionUpdate</name>
    <message>
        <source>%1 minutes</source>
        <translation>%1 мин.</translation>
    </message>
    <message>
        <source>%1 seconds</source>
        <translation>%1 сек.</translation>
    </message>
    <message>
        <source>1 minute</source>
        <translation>1 минута</translation>
    </message>
    <message>
        <source>1 second</source>
        <translation>1 секунда</translation>
    </message>
    <message>
        <source>about %1 hours</source>
        <translation>около %1 ч.</translation>
    </message>
    <message>
        <source>about one hour</source>
        <translation>около часа</translation>
    </message>
</context>
</TS>
