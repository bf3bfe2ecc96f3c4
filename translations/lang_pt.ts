<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_PT">
<context>
    <name>AnnotationToolbar</name>
    <message>
        <source>Annotation</source>
        <translation>Anotação</translation>
    </message>
    <message>
        <source>Draw On Screen</source>
        <translation>Desenhar no ecrã</translation>
    </message>
    <message>
        <source>Draw On White Board</source>
        <translation>Desenhar no quadro branco</translation>
    </message>
    <message>
        <source>Clear All</source>
        <translation>Limpar tudo</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Set Pen Color</source>
        <translation>Definir a cor da caneta</translation>
    </message>
    <message>
        <source>Add Text</source>
        <translation>Adicionar texto</translation>
    </message>
    <message>
        <source>Draw Freehand</source>
        <translation>Desenhar à mão livre</translation>
    </message>
    <message>
        <source>Draw Straight Lines</source>
        <translation>Desenhar linhas retas</translation>
    </message>
    <message>
        <source>Draw Pointing Arrow</source>
        <translation>Desenhar uma seta</translation>
    </message>
    <message>
        <source>Highlight</source>
        <translation>Realçar</translation>
    </message>
    <message>
        <source>Draw Ellipse/Circle</source>
        <translation>Desenhar elipse/círculo</translation>
    </message>
    <message>
        <source>Draw Rectangle/Square</source>
        <translation>Desenhar retângulo/quadrado</translation>
    </message>
    <message>
        <source>Save Annotation</source>
        <translation>Guardar anotação</translation>
    </message>
    <message>
        <source>Load Annotation</source>
        <translation>Carregar anotação</translation>
    </message>
    <message>
        <source>The annotation could not be saved to %1: %2</source>
        <translation>Não foi possível guardar a anotação em %1: %2</translation>
    </message>
    <message>
        <source>saveBgButtonMenu</source>
        <translation>saveBgButtonMenu</translation>
    </message>
    <message>
        <source>Save As</source>
        <translation>Guardar como</translation>
    </message>
    <message>
        <source>Set Working Directory</source>
        <translation>Definir a pasta de trabalho</translation>
    </message>
    <message>
        <source>Set Filename Prefix</source>
        <translation>Definir o prefixo do nome do ficheiro</translation>
    </message>
    <message>
        <source>Save Annotation To File</source>
        <translation>Guardar anotação num ficheiro</translation>
    </message>
    <message>
        <source>Choose Working Directory</source>
        <translation>Escolher a pasta de trabalho</translation>
    </message>
    <message>
        <source>Enter File Prefix</source>
        <translation>Introduza o prefixo do ficheiro</translation>
    </message>
    <message>
        <source>Text:</source>
        <translation>Texto:</translation>
    </message>
    <message>
        <source>Load Annotation From File</source>
        <translation>Carregar anotação de um ficheiro</translation>
    </message>
    <message>
        <source>Images: *.png *.gif *.jpg *.jpeg *.bmp</source>
        <translation>Imagens: *.png *.gif *.jpg *.jpeg *.bmp</translation>
    </message>
    <message>
        <source>Working Directory</source>
        <translation>Pasta de trabalho</translation>
    </message>
    <message>
        <source>Pen Width</source>
        <translation>Espessura da caneta</translation>
    </message>
    <message>
        <source>The annotation could not be saved: no picture of the screen could be had on this desktop.</source>
        <translation>Não foi possível guardar a anotação: neste ambiente de trabalho não é possível obter uma imagem do ecrã.</translation>
    </message>
    <message>
        <source>Annotation Tools</source>
        <translation>Ferramentas de anotação</translation>
    </message>
</context>
<context>
    <name>CAccountInfo</name>
    <message>
        <source>Not Validated</source>
        <translation>Não validada</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Anfitrião</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Convidado</translation>
    </message>
    <message>
        <source>, %1 Seats</source>
        <translation>, %1 lugares</translation>
    </message>
    <message>
        <source>, Zorbeth Employee</source>
        <translation>, funcionário da Zorbeth</translation>
    </message>
    <message>
        <source>, VoIP</source>
        <translation>, VoIP</translation>
    </message>
    <message>
        <source>, %1 Queues</source>
        <translation>, %1 filas</translation>
    </message>
</context>
<context>
    <name>CapturePortal</name>
    <message>
        <source>This Wayland desktop offers no screen sharing portal, so your screen cannot be shared.</source>
        <translation>Esta área de trabalho Wayland não oferece um portal de partilha de ecrã, por isso o seu ecrã não pode ser partilhado.</translation>
    </message>
    <message>
        <source>The desktop did not allow sharing your screen. Presenting has stopped.</source>
        <translation>A área de trabalho não permitiu partilhar o seu ecrã. A apresentação foi parada.</translation>
    </message>
    <message>
        <source>The desktop could not share your screen. Presenting has stopped.</source>
        <translation>A área de trabalho não conseguiu partilhar o seu ecrã. A apresentação foi parada.</translation>
    </message>
    <message>
        <source>The desktop stopped sharing your screen. Presenting has stopped.</source>
        <translation>A área de trabalho deixou de partilhar o seu ecrã. A apresentação foi parada.</translation>
    </message>
    <message>
        <source>The desktop began sharing your screen but sent no picture that could be shown. Presenting has stopped.</source>
        <translation>A área de trabalho começou a partilhar o seu ecrã, mas não enviou nenhuma imagem que se pudesse mostrar. A apresentação foi parada.</translation>
    </message>
    <message>
        <source>Sharing the monitor %1 (%2 at %3).</source>
        <translation>A partilhar o monitor %1 (%2 na posição %3).</translation>
    </message>
    <message>
        <source>Sharing the monitor %1.</source>
        <translation>A partilhar o monitor %1.</translation>
    </message>
    <message>
        <source>Sharing the monitor at %1 (%2).</source>
        <translation>A partilhar o monitor na posição %1 (%2).</translation>
    </message>
    <message>
        <source>Sharing the monitor the desktop chose (%1).</source>
        <translation>A partilhar o monitor escolhido pela área de trabalho (%1).</translation>
    </message>
    <message>
        <source>Sharing the monitor the desktop chose.</source>
        <translation>A partilhar o monitor escolhido pela área de trabalho.</translation>
    </message>
</context>
<context>
    <name>ChatDockWidget</name>
    <message>
        <source>Text Chat</source>
        <translation>Chat de texto</translation>
    </message>
    <message>
        <source>Public Chat</source>
        <translation>Chat público</translation>
    </message>
    <message>
        <source>All Moderators</source>
        <translation>Todos os moderadores</translation>
    </message>
    <message>
        <source>Chat Not Allowed</source>
        <translation>Chat não permitido</translation>
    </message>
    <message>
        <source>Enter Chat Here</source>
        <translation>Escreva aqui a mensagem</translation>
    </message>
    <message>
        <source>Private Chat to &apos;%1&apos;</source>
        <translation>Chat privado com &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Early Chat</source>
        <translation>Chat anterior</translation>
    </message>
    <message>
        <source>emoticons %1</source>
        <translation>emoticons %1</translation>
    </message>
    <message>
        <source>enabled</source>
        <translation>ativados</translation>
    </message>
    <message>
        <source>disabled</source>
        <translation>desativados</translation>
    </message>
    <message>
        <source>Chat from unknown removed</source>
        <translation>Chat de remetente desconhecido removido</translation>
    </message>
    <message>
        <source>Privately to %1</source>
        <translation>Em privado para %1</translation>
    </message>
    <message>
        <source>%1 (publicly)</source>
        <translation>%1 (publicamente)</translation>
    </message>
</context>
<context>
    <name>ColorPickerDropdown</name>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Vermelho</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Amarelo</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation>Azul-escuro</translation>
    </message>
    <message>
        <source>Turquoise</source>
        <translation>Turquesa</translation>
    </message>
    <message>
        <source>Teal</source>
        <translation>Azul-petróleo</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Rosa</translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation>Verde-escuro</translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation>Vermelho-escuro</translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation>Amarelo-escuro</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Cinzento</translation>
    </message>
    <message>
        <source>Light Gray</source>
        <translation>Cinzento-claro</translation>
    </message>
    <message>
        <source>Violet</source>
        <translation>Violeta</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Preto</translation>
    </message>
</context>
<context>
    <name>DialogAbout</name>
    <message>
        <source>Packet Capture</source>
        <translation>Captura de pacotes</translation>
    </message>
    <message>
        <source>Account Details</source>
        <translation>Detalhes da conta</translation>
    </message>
    <message>
        <source>    Packet Capture Options    </source>
        <translation>    Opções de captura de pacotes    </translation>
    </message>
    <message>
        <source>Detect Packet Capture Driver</source>
        <translation>Detetar o controlador de captura de pacotes</translation>
    </message>
    <message>
        <source>Start Capture</source>
        <translation>Iniciar captura</translation>
    </message>
    <message>
        <source>Stop Capture</source>
        <translation>Parar captura</translation>
    </message>
    <message>
        <source>Send Capture to Support Team</source>
        <translation>Enviar a captura à equipa de suporte</translation>
    </message>
    <message>
        <source>Packets Captured</source>
        <translation>Pacotes capturados</translation>
    </message>
    <message>
        <source>Capture files stay in the data folder until you delete them.</source>
        <translation>Os ficheiros de captura ficam na pasta de dados até os eliminar.</translation>
    </message>
    <message>
        <source>Hide Dialog</source>
        <translation>Ocultar a janela</translation>
    </message>
    <message>
        <source>Get more details</source>
        <translation>Mais informações</translation>
    </message>
    <message>
        <source>%1 version %2 (%3 %4)</source>
        <translation>%1 versão %2 (%3 %4)</translation>
    </message>
    <message>
        <source>Please click on &quot;Get more details&quot; for instruction on how to install the required Packet Capture Driver</source>
        <translation>Clique em &quot;Mais informações&quot; para saber como instalar o controlador de captura de pacotes necessário</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>A carregar %1</translation>
    </message>
    <message>
        <source>The packet capture could not start: %1</source>
        <translation>Não foi possível iniciar a captura de pacotes: %1</translation>
    </message>
    <message>
        <source>Send</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Manter</translation>
    </message>
    <message numerus="yes">
        <source>%n %1 Crash Report(s) found on your system.
Press &apos;%2&apos; to upload reports to Zorbeth, or press &apos;%3&apos; to delete the reports.</source>
        <translation>
            <numerusform>Foi encontrado %n relatório de falha do %1 no seu sistema.
Prima &quot;%2&quot; para os enviar à Zorbeth ou &quot;%3&quot; para os eliminar.</numerusform>
            <numerusform>Foram encontrados %n relatórios de falha do %1 no seu sistema.
Prima &quot;%2&quot; para os enviar à Zorbeth ou &quot;%3&quot; para os eliminar.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogBeGuestClass</name>
    <message>
        <source>Join a Session</source>
        <translation>Participar numa sessão</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Código de acesso</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>DialogFiles</name>
    <message>
        <source>Date</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Descrição</translation>
    </message>
    <message>
        <source>Uploaded By</source>
        <translation>Carregado por</translation>
    </message>
    <message>
        <source>EMail</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Filename</source>
        <translation>Nome do ficheiro</translation>
    </message>
    <message>
        <source>File Size</source>
        <translation>Tamanho do ficheiro</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Restore Selected Files from Archive</source>
        <translation>Restaurar os ficheiros selecionados do arquivo</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Arquivar</translation>
    </message>
    <message>
        <source>Archive Selected Files</source>
        <translation>Arquivar os ficheiros selecionados</translation>
    </message>
    <message>
        <source>&apos;From Date&apos; must be before or same as &apos;To Date&apos;</source>
        <translation>&quot;Data inicial&quot; tem de ser anterior ou igual a &quot;Data final&quot;</translation>
    </message>
    <message>
        <source>it did not answer</source>
        <translation>não respondeu</translation>
    </message>
    <message>
        <source>The list of files could not be read from the service: %1</source>
        <translation>Não foi possível ler a lista de ficheiros do serviço: %1</translation>
    </message>
    <message>
        <source>The service did not delete the selected files: %1</source>
        <translation>O serviço não eliminou os ficheiros selecionados: %1</translation>
    </message>
    <message>
        <source>The service did not restore the selected files: %1</source>
        <translation>O serviço não restaurou os ficheiros selecionados: %1</translation>
    </message>
    <message>
        <source>The service did not archive the selected files: %1</source>
        <translation>O serviço não arquivou os ficheiros selecionados: %1</translation>
    </message>
    <message>
        <source>The service did not accept the changes to &apos;%1&apos; (%2); the previous name and description are shown again.</source>
        <translation>O serviço não aceitou as alterações a &quot;%1&quot; (%2); são mostrados novamente o nome e a descrição anteriores.</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Abrir ficheiro</translation>
    </message>
    <message>
        <source>Uploading %1</source>
        <translation>A carregar %1</translation>
    </message>
    <message>
        <source>No files currently selected.</source>
        <translation>Nenhum ficheiro selecionado.</translation>
    </message>
    <message>
        <source>Save File</source>
        <translation>Guardar ficheiro</translation>
    </message>
    <message>
        <source>All Files (*)</source>
        <translation>Todos os ficheiros (*)</translation>
    </message>
    <message>
        <source>This file name cannot be used.</source>
        <translation>Este nome de ficheiro não pode ser utilizado.</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 já existe.
Pretende substituí-lo?</translation>
    </message>
    <message>
        <source>Downloading %1</source>
        <translation>A transferir %1</translation>
    </message>
    <message numerus="yes">
        <source>Restore %n selected files?</source>
        <translation>
            <numerusform>Restaurar %n ficheiro selecionado?</numerusform>
            <numerusform>Restaurar %n ficheiros selecionados?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Archive %n selected files?</source>
        <translation>
            <numerusform>Arquivar %n ficheiro selecionado?</numerusform>
            <numerusform>Arquivar %n ficheiros selecionados?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>DELETE %n Selected File(s)?</source>
        <translation>
            <numerusform>ELIMINAR %n ficheiro selecionado?</numerusform>
            <numerusform>ELIMINAR %n ficheiros selecionados?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DialogFilesClass</name>
    <message>
        <source>File Manager</source>
        <translation>Gestor de ficheiros</translation>
    </message>
    <message>
        <source>    Search Criteria    </source>
        <translation>    Critérios de pesquisa    </translation>
    </message>
    <message>
        <source>File Location</source>
        <translation>Localização dos ficheiros</translation>
    </message>
    <message>
        <source>Current Files</source>
        <translation>Ficheiros atuais</translation>
    </message>
    <message>
        <source>All Files (Current and Archived Files)</source>
        <translation>Todos os ficheiros (atuais e arquivados)</translation>
    </message>
    <message>
        <source>Archived Files</source>
        <translation>Ficheiros arquivados</translation>
    </message>
    <message>
        <source>From Date</source>
        <translation>Data inicial</translation>
    </message>
    <message>
        <source>To Date</source>
        <translation>Data final</translation>
    </message>
    <message>
        <source>Use Date Range</source>
        <translation>Usar intervalo de datas</translation>
    </message>
    <message>
        <source>Search Now</source>
        <translation>Pesquisar agora</translation>
    </message>
    <message>
        <source>File Search Results</source>
        <translation>Resultados da pesquisa de ficheiros</translation>
    </message>
    <message>
        <source>Auto Archive on Download</source>
        <translation>Arquivar automaticamente ao transferir</translation>
    </message>
    <message>
        <source>Disable Delete</source>
        <translation>Desativar a eliminação</translation>
    </message>
    <message>
        <source>Search Criteria Changed. Click &quot;Search Now&quot;</source>
        <translation>Os critérios de pesquisa mudaram. Clique em &quot;Pesquisar agora&quot;</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Transferir</translation>
    </message>
    <message>
        <source>Download Selected Files</source>
        <translation>Transferir os ficheiros selecionados</translation>
    </message>
    <message>
        <source>Archive</source>
        <translation>Arquivar</translation>
    </message>
    <message>
        <source>Archive Selected Files</source>
        <translation>Arquivar os ficheiros selecionados</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>Delete Selected Files</source>
        <translation>Eliminar os ficheiros selecionados</translation>
    </message>
    <message>
        <source>Upload...</source>
        <translation>Carregar...</translation>
    </message>
    <message>
        <source>Select File to Upload...</source>
        <translation>Selecionar o ficheiro a carregar...</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
</context>
<context>
    <name>DialogGuestPrompt</name>
    <message>
        <source>Join a Session</source>
        <translation>Participar numa sessão</translation>
    </message>
    <message>
        <source>Please Provide the Session Information:</source>
        <translation>Indique as informações da sessão:</translation>
    </message>
    <message>
        <source>(Add Shortcut to Desktop)</source>
        <translation>(Adicionar atalho ao ambiente de trabalho)</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Código de acesso</translation>
    </message>
    <message>
        <source>Show My Name As</source>
        <translation>Mostrar o meu nome como</translation>
    </message>
    <message>
        <source>EMail Address</source>
        <translation>Endereço de e-mail</translation>
    </message>
    <message>
        <source>Frequent Guest</source>
        <translation>Convidado frequente</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>DialogInfo</name>
    <message>
        <source>Call Information</source>
        <translation>Informações da chamada</translation>
    </message>
    <message>
        <source>Meeting Title</source>
        <translation>Título da reunião</translation>
    </message>
    <message>
        <source>Access Code and PIN</source>
        <translation>Código de acesso e PIN</translation>
    </message>
    <message>
        <source>Copy Access Code to Clipboard</source>
        <translation>Copiar o código de acesso para a área de transferência</translation>
    </message>
    <message>
        <source>Teleconference Options</source>
        <translation>Opções de teleconferência</translation>
    </message>
    <message>
        <source>  1) Dial Primary Number with Telephone</source>
        <translation>  1) Ligar para o número principal com o telefone</translation>
    </message>
    <message>
        <source>  2) Dial Secondary Number with Telephone</source>
        <translation>  2) Ligar para o número secundário com o telefone</translation>
    </message>
    <message>
        <source>  3) Connect with KN4</source>
        <translation>  3) Ligar com o KN4</translation>
    </message>
    <message>
        <source>Connect with KN4 Now*</source>
        <translation>Ligar agora com o KN4*</translation>
    </message>
    <message>
        <source>* No additional charges apply.</source>
        <translation>* Sem custos adicionais.</translation>
    </message>
    <message>
        <source>Access Code was copied to the clipboard.</source>
        <translation>O código de acesso foi copiado para a área de transferência.</translation>
    </message>
</context>
<context>
    <name>DialogRecord</name>
    <message>
        <source>You must be connected to a call first to record it</source>
        <translation>Tem de estar ligado a uma chamada para a gravar</translation>
    </message>
    <message>
        <source>You can not alter this recording</source>
        <translation>Não pode alterar esta gravação</translation>
    </message>
    <message>
        <source>Recording of &quot;%1&quot; (%2)</source>
        <translation>Gravação de &quot;%1&quot; (%2)</translation>
    </message>
    <message>
        <source>Could not start Recording</source>
        <translation>Não foi possível iniciar a gravação</translation>
    </message>
    <message>
        <source>Stopping Recording</source>
        <translation>A parar a gravação</translation>
    </message>
    <message>
        <source>Could not stop Recording</source>
        <translation>Não foi possível parar a gravação</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Parar a gravação</translation>
    </message>
    <message>
        <source>Can Not Start Recording</source>
        <translation>Não é possível iniciar a gravação</translation>
    </message>
    <message>
        <source>Can Not Record a Recording</source>
        <translation>Não é possível gravar uma gravação</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desligado</translation>
    </message>
    <message>
        <source>Can Not Stop Recording</source>
        <translation>Não é possível parar a gravação</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Iniciar a gravação</translation>
    </message>
    <message>
        <source>Not Recording</source>
        <translation>Sem gravação</translation>
    </message>
    <message>
        <source>Recording &apos;%1&apos;: %2</source>
        <translation>Gravação &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>Recording In Progress</source>
        <translation>Gravação em curso</translation>
    </message>
    <message>
        <source>Are you sure you want to delete recording
%1?</source>
        <translation>Tem a certeza de que pretende eliminar a gravação
%1?</translation>
    </message>
    <message>
        <source>Please select or enter Recording to play first</source>
        <translation>Selecione ou introduza primeiro a gravação a reproduzir</translation>
    </message>
    <message>
        <source>You may not play this recording while already in a session.</source>
        <translation>Não pode reproduzir esta gravação enquanto estiver numa sessão.</translation>
    </message>
    <message>
        <source>Playback of %1 into %2 starting...</source>
        <translation>A iniciar a reprodução de %1 em %2...</translation>
    </message>
    <message>
        <source>Could not start Playing %1 into Session %2</source>
        <translation>Não foi possível iniciar a reprodução de %1 na sessão %2</translation>
    </message>
    <message>
        <source>Playback of %1 starting...</source>
        <translation>A iniciar a reprodução de %1...</translation>
    </message>
    <message>
        <source>Could not start Playing %1</source>
        <translation>Não foi possível iniciar a reprodução de %1</translation>
    </message>
    <message>
        <source>Playback of %1 stopping...</source>
        <translation>A parar a reprodução de %1...</translation>
    </message>
    <message>
        <source>Playing</source>
        <translation>A reproduzir</translation>
    </message>
    <message>
        <source>Not Playing</source>
        <translation>Sem reprodução</translation>
    </message>
    <message>
        <source>Pause Play</source>
        <translation>Pausar a reprodução</translation>
    </message>
    <message>
        <source>Start Play</source>
        <translation>Iniciar a reprodução</translation>
    </message>
    <message>
        <source>Playback Stopped</source>
        <translation>Reprodução parada</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Parado</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Em pausa</translation>
    </message>
    <message>
        <source>Resume Play</source>
        <translation>Retomar a reprodução</translation>
    </message>
    <message>
        <source>Playback Position</source>
        <translation>Posição da reprodução</translation>
    </message>
</context>
<context>
    <name>DialogRecordClass</name>
    <message>
        <source>Recorder</source>
        <translation>Gravador</translation>
    </message>
    <message>
        <source>Goto Beginning</source>
        <translation>Ir para o início</translation>
    </message>
    <message>
        <source>Last Section</source>
        <translation>Secção anterior</translation>
    </message>
    <message>
        <source>Rewind</source>
        <translation>Recuar</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Gravar</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproduzir</translation>
    </message>
    <message>
        <source>Stop Playback</source>
        <translation>Parar a reprodução</translation>
    </message>
    <message>
        <source>Fast Forward</source>
        <translation>Avançar</translation>
    </message>
    <message>
        <source>Next Section</source>
        <translation>Secção seguinte</translation>
    </message>
    <message>
        <source>Goto End</source>
        <translation>Ir para o fim</translation>
    </message>
    <message>
        <source>Manage Online</source>
        <translation>Gerir online</translation>
    </message>
    <message>
        <source>Show More</source>
        <translation>Mostrar mais</translation>
    </message>
    <message>
        <source>Refresh List</source>
        <translation>Atualizar a lista</translation>
    </message>
    <message>
        <source>Playback Progress</source>
        <translation>Progresso da reprodução</translation>
    </message>
    <message>
        <source>Recorded Sessions</source>
        <translation>Sessões gravadas</translation>
    </message>
    <message>
        <source>Recording and Playback Status</source>
        <translation>Estado da gravação e da reprodução</translation>
    </message>
    <message>
        <source>Recording Name</source>
        <translation>Nome da gravação</translation>
    </message>
</context>
<context>
    <name>DialogRecordInfoClass</name>
    <message>
        <source>Recording Info</source>
        <translation>Informações da gravação</translation>
    </message>
    <message>
        <source>&amp;Name</source>
        <translation>&amp;Nome</translation>
    </message>
    <message>
        <source>&amp;Description</source>
        <translation>&amp;Descrição</translation>
    </message>
    <message>
        <source>Hide Dialog while Recording</source>
        <translation>Ocultar a janela durante a gravação</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>DialogShortcutClass</name>
    <message>
        <source>Create User Shortcut</source>
        <translation>Criar atalho do utilizador</translation>
    </message>
    <message>
        <source>Shortcut Name</source>
        <translation>Nome do atalho</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Create Shortcut</source>
        <translation>Criar atalho</translation>
    </message>
</context>
<context>
    <name>DialogSupport</name>
    <message>
        <source>Support</source>
        <translation>Suporte</translation>
    </message>
    <message>
        <source>Account Details</source>
        <translation>Detalhes da conta</translation>
    </message>
    <message>
        <source>Provide Feedback On Your Experience or Request Email Support</source>
        <translation>Dê a sua opinião ou peça suporte por e-mail</translation>
    </message>
    <message>
        <source>Subject</source>
        <translation>Assunto</translation>
    </message>
    <message>
        <source>Details</source>
        <translation>Detalhes</translation>
    </message>
    <message>
        <source>My Email</source>
        <translation>O meu e-mail</translation>
    </message>
    <message>
        <source>Submit</source>
        <translation>Enviar</translation>
    </message>
    <message>
        <source>Our support team answers every request by e-mail.</source>
        <translation>A nossa equipa de suporte responde a todos os pedidos por e-mail.</translation>
    </message>
    <message>
        <source>Open Packet Capture Dialog</source>
        <translation>Abrir a janela de captura de pacotes</translation>
    </message>
    <message>
        <source>Hide Dialog</source>
        <translation>Ocultar a janela</translation>
    </message>
    <message>
        <source>%1 version %2 (%3 %4)</source>
        <translation>%1 versão %2 (%3 %4)</translation>
    </message>
    <message>
        <source>Please respond to me by email.</source>
        <translation>Peço que me respondam por e-mail.</translation>
    </message>
    <message>
        <source>Error submitting request.  Please try again</source>
        <translation>Erro ao enviar o pedido. Tente novamente</translation>
    </message>
    <message>
        <source>Request Type</source>
        <translation>Tipo de pedido</translation>
    </message>
</context>
<context>
    <name>DialogTransfer</name>
    <message>
        <source>Transfer Call</source>
        <translation>Transferir a chamada</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
</context>
<context>
    <name>DialogVoipTuner</name>
    <message>
        <source>No test running</source>
        <translation>Nenhum teste em curso</translation>
    </message>
    <message>
        <source>Not Tested</source>
        <translation>Não testado</translation>
    </message>
    <message>
        <source>Testing...</source>
        <translation>A testar...</translation>
    </message>
    <message>
        <source>Do you hear audio from the correct device?</source>
        <translation>Ouve o som no dispositivo correto?</translation>
    </message>
    <message>
        <source>Playing audio using &quot;%1&quot;</source>
        <translation>A reproduzir o som através de &quot;%1&quot;</translation>
    </message>
    <message>
        <source>PASSED</source>
        <translation>APROVADO</translation>
    </message>
    <message>
        <source>Do you still hear audio?</source>
        <translation>Ainda ouve o som?</translation>
    </message>
    <message>
        <source>Playing audio from the server.</source>
        <translation>A reproduzir o som a partir do servidor.</translation>
    </message>
    <message>
        <source>Do you hear your voice when you speak?</source>
        <translation>Ouve a sua voz quando fala?</translation>
    </message>
    <message>
        <source>Speak into your microphone. Testing &quot;%1&quot;</source>
        <translation>Fale para o microfone. A testar &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Congratulations!  Your successfully configured your audio settings.

You can close the tuner window now.</source>
        <translation>Parabéns! As definições de áudio foram configuradas com êxito.

Já pode fechar a janela do assistente.</translation>
    </message>
    <message>
        <source>No speaker devices found!</source>
        <translation>Não foram encontrados altifalantes!</translation>
    </message>
    <message>
        <source>Please turn up your volume and try again.</source>
        <translation>Aumente o volume e tente novamente.</translation>
    </message>
    <message>
        <source>Could Not Connect to The VoIP Server</source>
        <translation>Não foi possível ligar ao servidor VoIP</translation>
    </message>
    <message>
        <source>No microphone devices found!</source>
        <translation>Não foram encontrados microfones!</translation>
    </message>
    <message>
        <source>No sound settings program was found. Install pavucontrol or GNOME Settings to adjust your speakers and microphone.</source>
        <translation>Não foi encontrado nenhum programa de definições de som. Instale o pavucontrol ou as Definições do GNOME para ajustar os altifalantes e o microfone.</translation>
    </message>
    <message>
        <source>Enabling Direct Sound...</source>
        <translation>A ativar o Direct Sound...</translation>
    </message>
    <message>
        <source>Disabling Direct Sound...</source>
        <translation>A desativar o Direct Sound...</translation>
    </message>
</context>
<context>
    <name>DialogVoipTunerClass</name>
    <message>
        <source>Audio Tuning Wizard</source>
        <translation>Assistente de afinação de áudio</translation>
    </message>
    <message>
        <source>Before starting the test, please make sure that your microphone and speakers are connected and the volume settings are at a comfortable level.</source>
        <translation>Antes de iniciar o teste, certifique-se de que o microfone e os altifalantes estão ligados e de que o volume está num nível confortável.</translation>
    </message>
    <message>
        <source>Audio Control Panel</source>
        <translation>Painel de controlo de áudio</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Usar o Direct Sound</translation>
    </message>
    <message>
        <source>Start Test</source>
        <translation>Iniciar o teste</translation>
    </message>
    <message>
        <source>Cancel Test</source>
        <translation>Cancelar o teste</translation>
    </message>
    <message>
        <source>    Test Details    </source>
        <translation>    Detalhes do teste    </translation>
    </message>
    <message>
        <source>No Suggestions</source>
        <translation>Sem sugestões</translation>
    </message>
    <message>
        <source>Speaker Test</source>
        <translation>Teste dos altifalantes</translation>
    </message>
    <message>
        <source>Not Testing....</source>
        <translation>Sem teste em curso....</translation>
    </message>
    <message>
        <source>Server Audio Test</source>
        <translation>Teste de áudio do servidor</translation>
    </message>
    <message>
        <source>Not Testing...</source>
        <translation>Sem teste em curso...</translation>
    </message>
    <message>
        <source>Microphone Test</source>
        <translation>Teste do microfone</translation>
    </message>
    <message>
        <source>    Question?    </source>
        <translation>    Pergunta?    </translation>
    </message>
    <message>
        <source>Question</source>
        <translation>Pergunta</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
</context>
<context>
    <name>HotKeyMgr</name>
    <message>
        <source>Show the dial field, or hide the window in front</source>
        <translation>Mostrar o campo de marcação ou ocultar a janela em primeiro plano</translation>
    </message>
    <message>
        <source>Answer a ringing call, or hang up</source>
        <translation>Atender uma chamada a tocar ou desligar</translation>
    </message>
    <message>
        <source>Transfer the call, or open the quick access page</source>
        <translation>Transferir a chamada ou abrir a página de acesso rápido</translation>
    </message>
    <message>
        <source>Open the sound settings</source>
        <translation>Abrir as definições de som</translation>
    </message>
    <message>
        <source>Take back control of the screen</source>
        <translation>Retomar o controlo do ecrã</translation>
    </message>
</context>
<context>
    <name>InComingDialog</name>
    <message>
        <source>InComing Call: </source>
        <translation>Chamada recebida: </translation>
    </message>
    <message>
        <source>from</source>
        <translation>de</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identificação do chamador</translation>
    </message>
    <message>
        <source>to</source>
        <translation>para</translation>
    </message>
    <message>
        <source>%1 InComing call from &apos;%2&apos;</source>
        <translation>%1 Chamada recebida de &quot;%2&quot;</translation>
    </message>
</context>
<context>
    <name>InComingDialogClass</name>
    <message>
        <source>Answer Incoming Call?</source>
        <translation>Atender a chamada recebida?</translation>
    </message>
    <message>
        <source>from</source>
        <translation>de</translation>
    </message>
    <message>
        <source>Lookup</source>
        <translation>Procurar</translation>
    </message>
    <message>
        <source>Reject</source>
        <translation>Rejeitar</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorar</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Atender</translation>
    </message>
</context>
<context>
    <name>LogWindow</name>
    <message>
        <source>Uploading logs</source>
        <translation>A carregar os registos</translation>
    </message>
    <message>
        <source>Uploading screen shot</source>
        <translation>A carregar a captura de ecrã</translation>
    </message>
</context>
<context>
    <name>LogWindowClass</name>
    <message>
        <source>Log Window</source>
        <translation>Janela de registo</translation>
    </message>
    <message>
        <source>Detailed Debugging</source>
        <translation>Depuração detalhada</translation>
    </message>
    <message>
        <source>(Must restart client to take effect; Only enable when instructed to)</source>
        <translation>(Requer o reinício do cliente; ative apenas quando lhe for pedido)</translation>
    </message>
    <message>
        <source>Reset Logs</source>
        <translation>Repor os registos</translation>
    </message>
    <message>
        <source>Upload Description</source>
        <translation>Descrição do envio</translation>
    </message>
    <message>
        <source>Upload Logs to Support Team</source>
        <translation>Enviar os registos à equipa de suporte</translation>
    </message>
    <message>
        <source>Upload Screen Shot to Support Team</source>
        <translation>Enviar uma captura de ecrã à equipa de suporte</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>Registo</translation>
    </message>
</context>
<context>
    <name>Options</name>
    <message>
        <source>  v-	Voice disabled for this call&lt;br /&gt;<byte value="xd"/>
  s	Auto-accept Support, remote-control and presentation requests&lt;br /&gt;<byte value="xd"/>
  m	Minimize KN4 on startup&lt;br /&gt;<byte value="xd"/>
  d/d+	Auto-share Desktop if you are the host (keeps setting)&lt;br /&gt;<byte value="xd"/>
  d-	Do not auto-share Desktop (keeps setting)&lt;br /&gt;<byte value="xd"/>
  r	Reconnect on disconnect even if good disconnect</source>
        <translation>  v-	Voz desativada nesta chamada&lt;br /&gt;<byte value="xd"/>
  s	Aceitar automaticamente pedidos de suporte, de controlo remoto e de apresentação&lt;br /&gt;<byte value="xd"/>
  m	Minimizar o KN4 ao iniciar&lt;br /&gt;<byte value="xd"/>
  d/d+	Partilhar automaticamente o ambiente de trabalho se for o anfitrião (mantém a definição)&lt;br /&gt;<byte value="xd"/>
  d-	Não partilhar automaticamente o ambiente de trabalho (mantém a definição)&lt;br /&gt;<byte value="xd"/>
  r	Voltar a ligar após desligar, mesmo que tenha sido um fim normal</translation>
    </message>
</context>
<context>
    <name>Orv</name>
    <message>
        <source>Please respond to me by email.</source>
        <translation>Peço que me respondam por e-mail.</translation>
    </message>
    <message>
        <source>Thank You.  Your submission was successful.</source>
        <translation>Obrigado. O seu pedido foi enviado com êxito.</translation>
    </message>
    <message>
        <source>No Data Servers Available</source>
        <translation>Nenhum servidor de dados disponível</translation>
    </message>
    <message>
        <source>Could Not Connect to the Web Server</source>
        <translation>Não foi possível ligar ao servidor Web</translation>
    </message>
    <message>
        <source>Failed Initial Connectivity Test to Server %1.</source>
        <translation>Falhou o teste inicial de conectividade com o servidor %1.</translation>
    </message>
    <message>
        <source>Unknown Server Response (%1).  Please try again.</source>
        <translation>Resposta desconhecida do servidor (%1). Tente novamente.</translation>
    </message>
    <message>
        <source>Invalid or empty file cannot be uploaded: &apos;%1&apos;</source>
        <translation>Não é possível carregar um ficheiro inválido ou vazio: &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>ParticipantListDockWidget</name>
    <message>
        <source>KN4 Client</source>
        <translation>Cliente KN4</translation>
    </message>
    <message>
        <source>Java Client</source>
        <translation>Cliente Java</translation>
    </message>
    <message>
        <source>Java Developer</source>
        <translation>Programador Java</translation>
    </message>
    <message>
        <source>Kestrane Client</source>
        <translation>Cliente Kestrane</translation>
    </message>
    <message>
        <source>Phone Call</source>
        <translation>Chamada telefónica</translation>
    </message>
    <message>
        <source>Unknown Client</source>
        <translation>Cliente desconhecido</translation>
    </message>
    <message>
        <source>Host</source>
        <translation>Anfitrião</translation>
    </message>
    <message>
        <source>Moderator</source>
        <translation>Moderador</translation>
    </message>
    <message>
        <source>Not Moderator</source>
        <translation>Não é moderador</translation>
    </message>
    <message>
        <source>Can Not Moderate</source>
        <translation>Não pode moderar</translation>
    </message>
    <message>
        <source>Controller</source>
        <translation>Controlador</translation>
    </message>
    <message>
        <source>Can Control</source>
        <translation>Pode controlar</translation>
    </message>
    <message>
        <source>Can Not Control</source>
        <translation>Não pode controlar</translation>
    </message>
    <message>
        <source>Presenter %1</source>
        <translation>Apresentador %1</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Em pausa</translation>
    </message>
    <message>
        <source>Sharing Desktop</source>
        <translation>A partilhar o ambiente de trabalho</translation>
    </message>
    <message>
        <source>Sharing Application</source>
        <translation>A partilhar uma aplicação</translation>
    </message>
    <message>
        <source>Can Present</source>
        <translation>Pode apresentar</translation>
    </message>
    <message>
        <source>Can Not Present</source>
        <translation>Não pode apresentar</translation>
    </message>
    <message>
        <source>RemoteSupport</source>
        <translation>Suporte remoto</translation>
    </message>
    <message>
        <source>Can Text Chat</source>
        <translation>Pode usar o chat</translation>
    </message>
    <message>
        <source>Can Not Text Chat</source>
        <translation>Não pode usar o chat</translation>
    </message>
    <message>
        <source>Can Not Speak</source>
        <translation>Não pode falar</translation>
    </message>
    <message>
        <source>UnMuted</source>
        <translation>Som ativado</translation>
    </message>
    <message>
        <source>Hand Raise Accepted</source>
        <translation>Pedido de palavra aceite</translation>
    </message>
    <message>
        <source>Hand Raised</source>
        <translation>Mão levantada</translation>
    </message>
    <message>
        <source>Muted</source>
        <translation>Som desativado</translation>
    </message>
    <message>
        <source>Participant List</source>
        <translation>Lista de participantes</translation>
    </message>
    <message>
        <source>at</source>
        <translation>em</translation>
    </message>
    <message>
        <source>in</source>
        <translation>de</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n Total</source>
        <translation>
            <numerusform>%1: %n no total</numerusform>
            <numerusform>%1: %n no total</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n in Presentation</source>
        <translation>
            <numerusform>%n na apresentação</numerusform>
            <numerusform>%n na apresentação</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n on Voice Bridge</source>
        <translation>
            <numerusform>%n na ponte de voz</numerusform>
            <numerusform>%n na ponte de voz</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ParticipantListView</name>
    <message>
        <source>Participant Options</source>
        <translation>Opções do participante</translation>
    </message>
    <message>
        <source>Done Speaking</source>
        <translation>Terminou de falar</translation>
    </message>
    <message>
        <source>Allow to Speak</source>
        <translation>Permitir falar</translation>
    </message>
    <message>
        <source>Close Mic</source>
        <translation>Fechar o microfone</translation>
    </message>
    <message>
        <source>Open Mic</source>
        <translation>Abrir o microfone</translation>
    </message>
    <message>
        <source>Grant Control</source>
        <translation>Conceder o controlo</translation>
    </message>
    <message>
        <source>Revoke Control</source>
        <translation>Revogar o controlo</translation>
    </message>
    <message>
        <source>Stop Presenting</source>
        <translation>Parar a apresentação</translation>
    </message>
    <message>
        <source>Make Presenter</source>
        <translation>Tornar apresentador</translation>
    </message>
    <message>
        <source>Stop Remote Support</source>
        <translation>Parar o suporte remoto</translation>
    </message>
    <message>
        <source>Start Remote Support</source>
        <translation>Iniciar o suporte remoto</translation>
    </message>
    <message>
        <source>Revoke Moderator Rights</source>
        <translation>Revogar os direitos de moderador</translation>
    </message>
    <message>
        <source>Grant Moderator Rights</source>
        <translation>Conceder os direitos de moderador</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desligar</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>Ordenar por nome</translation>
    </message>
    <message>
        <source>Sort by Role</source>
        <translation>Ordenar por função</translation>
    </message>
    <message>
        <source>Sort by Arrival</source>
        <translation>Ordenar por ordem de chegada</translation>
    </message>
</context>
<context>
    <name>ProxyLoginDialogClass</name>
    <message>
        <source>Web Proxy Login</source>
        <translation>Início de sessão no proxy Web</translation>
    </message>
    <message>
        <source>&amp;User name</source>
        <translation>Nome de &amp;utilizador</translation>
    </message>
    <message>
        <source>&amp;Password</source>
        <translation>&amp;Palavra-passe</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>The web proxy %1 asks for a user name and password.</source>
        <translation>O proxy web %1 pede um nome de utilizador e uma palavra-passe.</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <comment>Translate this string to the string &apos;LTR&apos; in left-to-right languages or to &apos;RTL&apos; in right-to-left languages (such as Hebrew and Arabic) to get proper widget layout.</comment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Telarix is already running but did not answer. Please try again.</source>
        <translation>O Telarix já está em execução, mas não respondeu. Tente novamente.</translation>
    </message>
    <message>
        <source>Enter text</source>
        <translation>Introduza o texto</translation>
    </message>
    <message>
        <source>Unkown Command</source>
        <translation>Comando desconhecido</translation>
    </message>
    <message>
        <source>Set %1&apos;s opacity</source>
        <translation>Definir a opacidade de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s z-order</source>
        <translation>Definir a ordem Z de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s style</source>
        <translation>Definir o estilo de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s pen</source>
        <translation>Definir a caneta de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s brush</source>
        <translation>Definir o pincel de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s text</source>
        <translation>Definir o texto de %1</translation>
    </message>
    <message>
        <source>Set slide&apos;s background</source>
        <translation>Definir o fundo do diapositivo</translation>
    </message>
    <message>
        <source>Set slide&apos;s backgroundStyle</source>
        <translation>Definir o estilo do fundo do diapositivo</translation>
    </message>
    <message>
        <source>Set document&apos;s rect</source>
        <translation>Definir o retângulo do documento</translation>
    </message>
    <message>
        <source>Move %1</source>
        <translation>Mover %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s rect</source>
        <translation>Definir o retângulo de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s line</source>
        <translation>Definir a linha de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s polygon</source>
        <translation>Definir o polígono de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s rotation</source>
        <translation>Definir a rotação de %1</translation>
    </message>
    <message>
        <source>Set %1&apos;s closed state</source>
        <translation>Definir o fecho de %1</translation>
    </message>
    <message>
        <source>Mirror %1 horizontally</source>
        <translation>Espelhar %1 na horizontal</translation>
    </message>
    <message>
        <source>Mirror %1 vertically</source>
        <translation>Espelhar %1 na vertical</translation>
    </message>
    <message>
        <source>Add %1</source>
        <translation>Adicionar %1</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>Remover %1</translation>
    </message>
    <message>
        <source>Double click to edit</source>
        <translation>Faça duplo clique para editar</translation>
    </message>
    <message>
        <source>BpmnItem</source>
        <translation>Elemento BPMN</translation>
    </message>
    <message>
        <source>EventCircle</source>
        <translation>Evento</translation>
    </message>
    <message>
        <source>ActivityRect</source>
        <translation>Atividade</translation>
    </message>
    <message>
        <source>GatewayDiamond</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Artefact</source>
        <translation>Artefacto</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linha</translation>
    </message>
    <message>
        <source>ArrowLine</source>
        <translation>Seta</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Elipse</translation>
    </message>
    <message>
        <source>DocumentItem</source>
        <translation>Elemento do documento</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Imagem</translation>
    </message>
    <message>
        <source>ConnectorShape</source>
        <translation>Conector</translation>
    </message>
    <message>
        <source>Brush</source>
        <translation>Pincel</translation>
    </message>
    <message>
        <source>HighLighter</source>
        <translation>Marcador</translation>
    </message>
    <message>
        <source>Polygon</source>
        <translation>Polígono</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
</context>
<context>
    <name>RecordedDockWidget</name>
    <message>
        <source>Are you sure you want to delete recording %1?</source>
        <translation>Tem a certeza de que pretende eliminar a gravação %1?</translation>
    </message>
</context>
<context>
    <name>RecordedTableView</name>
    <message>
        <source>Double-Click to Play the Recording,
 Right-Click for more Options
</source>
        <translation>Faça duplo clique para reproduzir a gravação,
 clique com o botão direito para mais opções
</translation>
    </message>
    <message>
        <source>Press Enter to Play the Recording,
 Alt-Enter for more Options
</source>
        <translation>Prima Enter para reproduzir a gravação,
 Alt+Enter para mais opções
</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Description</source>
        <translation>Descrição</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Duration</source>
        <translation>Duração</translation>
    </message>
    <message>
        <source>Date Created</source>
        <translation>Data de criação</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>desconhecido</translation>
    </message>
    <message>
        <source>Play %1 (use VoIP for me)</source>
        <translation>Reproduzir %1 (usar VoIP para mim)</translation>
    </message>
    <message>
        <source>Play %1 (disable VoIP for me)</source>
        <translation>Reproduzir %1 (desativar VoIP para mim)</translation>
    </message>
    <message>
        <source>Play %1</source>
        <translation>Reproduzir %1</translation>
    </message>
    <message>
        <source>Rename Recording</source>
        <translation>Mudar o nome da gravação</translation>
    </message>
    <message>
        <source>Delete Recording</source>
        <translation>Eliminar a gravação</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>Ordenar por nome</translation>
    </message>
    <message>
        <source>Sort by Description</source>
        <translation>Ordenar por descrição</translation>
    </message>
    <message>
        <source>Sort by Number</source>
        <translation>Ordenar por número</translation>
    </message>
    <message>
        <source>Sort by Duration</source>
        <translation>Ordenar por duração</translation>
    </message>
    <message>
        <source>Sort by Date Created</source>
        <translation>Ordenar por data de criação</translation>
    </message>
</context>
<context>
    <name>Session</name>
    <message>
        <source>Add</source>
        <translation>Adicionar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Access Code will be generated by the server.</source>
        <translation>O código de acesso será gerado pelo servidor.</translation>
    </message>
    <message>
        <source>New Session</source>
        <translation>Nova sessão</translation>
    </message>
    <message>
        <source>Please enter a session name.</source>
        <translation>Introduza um nome para a sessão.</translation>
    </message>
    <message>
        <source>Please provide a dial-in number.</source>
        <translation>Indique um número de acesso telefónico.</translation>
    </message>
    <message>
        <source>Please select &quot;Standard&quot;, &quot;Toll Free&quot; or both to &quot;Allow participants to join by telephone&quot;.</source>
        <translation>Selecione &quot;Normal&quot;, &quot;Gratuito&quot; ou ambos em &quot;Permitir que os participantes se liguem por telefone&quot;.</translation>
    </message>
    <message>
        <source>Please select phone or VoIP access for &quot;Parlevo Teleconferencing Services&quot;.</source>
        <translation>Selecione o acesso por telefone ou VoIP para &quot;Serviços de teleconferência Parlevo&quot;.</translation>
    </message>
    <message>
        <source>Moderator PIN must be 4 digits long.</source>
        <translation>O PIN do moderador tem de ter 4 dígitos.</translation>
    </message>
</context>
<context>
    <name>SessionClass</name>
    <message>
        <source>Session Information</source>
        <translation>Informações da sessão</translation>
    </message>
    <message>
        <source>Session Name</source>
        <translation>Nome da sessão</translation>
    </message>
    <message>
        <source>Access Code</source>
        <translation>Código de acesso</translation>
    </message>
    <message>
        <source>    Guest Options    </source>
        <translation>    Opções dos convidados    </translation>
    </message>
    <message>
        <source>Allow Guests to See the Participant List</source>
        <translation>Permitir que os convidados vejam a lista de participantes</translation>
    </message>
    <message>
        <source>Allow Guests to Send Public Chat to All Participants</source>
        <translation>Permitir que os convidados enviem chat público a todos os participantes</translation>
    </message>
    <message>
        <source>Allow Guests to Send Private Chat to Other Guests</source>
        <translation>Permitir que os convidados enviem chat privado a outros convidados</translation>
    </message>
    <message>
        <source>Note: Guests can Always Send Private Chat to All Moderators</source>
        <translation>Nota: os convidados podem sempre enviar chat privado a todos os moderadores</translation>
    </message>
    <message>
        <source>    Voice Teleconferencing Options    </source>
        <translation>    Opções de teleconferência de voz    </translation>
    </message>
    <message>
        <source>No Voice Services</source>
        <translation>Sem serviços de voz</translation>
    </message>
    <message>
        <source>Parlevo Teleconferencing Services</source>
        <translation>Serviços de teleconferência Parlevo</translation>
    </message>
    <message>
        <source>Use My Own Teleconferencing Service</source>
        <translation>Usar o meu próprio serviço de teleconferência</translation>
    </message>
    <message>
        <source>Allow Participants to Join by Telephone</source>
        <translation>Permitir que os participantes se liguem por telefone</translation>
    </message>
    <message>
        <source>Moderator PIN</source>
        <translation>PIN do moderador</translation>
    </message>
    <message>
        <source>4 Digit Number</source>
        <translation>Número de 4 dígitos</translation>
    </message>
    <message>
        <source>Standard</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Toll Free</source>
        <translation>Gratuito</translation>
    </message>
    <message>
        <source>Allow Participants to Join by Computer-Phone (VoIP)</source>
        <translation>Permitir que os participantes se liguem pelo telefone do computador (VoIP)</translation>
    </message>
    <message>
        <source>Participants will be able to talk using the KN4 program or the Parlevo browser plugin.</source>
        <translation>Os participantes poderão falar através do programa KN4 ou do plugin Parlevo para o navegador.</translation>
    </message>
    <message>
        <source>Let Guests Know How Many Participants are Present on Entry</source>
        <translation>Informar os convidados à entrada de quantos participantes estão presentes</translation>
    </message>
    <message>
        <source>Mute Guests when they Join</source>
        <translation>Desativar o som dos convidados quando entram</translation>
    </message>
    <message>
        <source>Allow Guests to UnMute Themselves</source>
        <translation>Permitir que os convidados ativem o próprio som</translation>
    </message>
    <message>
        <source>Silence All Chimes and Notifications</source>
        <translation>Silenciar todos os toques e notificações</translation>
    </message>
    <message>
        <source>Disconnect Everyone When the Last Moderator Leaves</source>
        <translation>Desligar todos quando o último moderador sair</translation>
    </message>
    <message>
        <source>Note: The Session will not Start until a Moderator is Present</source>
        <translation>Nota: a sessão só começa quando estiver presente um moderador</translation>
    </message>
    <message>
        <source>Dial-In Number</source>
        <translation>Número de acesso telefónico</translation>
    </message>
    <message>
        <source>Guest PIN</source>
        <translation>PIN do convidado</translation>
    </message>
</context>
<context>
    <name>SessionListDockWidget</name>
    <message>
        <source>New Session</source>
        <translation>Nova sessão</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1?</source>
        <translation>Tem a certeza de que pretende eliminar %1?</translation>
    </message>
    <message>
        <source>Please create your first Session.</source>
        <translation>Crie a sua primeira sessão.</translation>
    </message>
    <message>
        <source>Please finish Account Setup to see your Sessions.</source>
        <translation>Conclua a configuração da conta para ver as suas sessões.</translation>
    </message>
</context>
<context>
    <name>SessionTableView</name>
    <message>
        <source>Double-Click to Host the Session,
 Right-Click for more Options
</source>
        <translation>Faça duplo clique para organizar a sessão,
 clique com o botão direito para mais opções
</translation>
    </message>
    <message>
        <source>Press Enter to Host the Session,
 Alt-Enter for more Options
</source>
        <translation>Prima Enter para organizar a sessão,
 Alt+Enter para mais opções
</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nome</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>&amp;Host %1 (use VoIP for me)</source>
        <translation>&amp;Organizar %1 (usar VoIP para mim)</translation>
    </message>
    <message>
        <source>Host %1 (disable &amp;VoIP for me)</source>
        <translation>Organizar %1 (&amp;desativar VoIP para mim)</translation>
    </message>
    <message>
        <source>&amp;Host %1</source>
        <translation>&amp;Organizar %1</translation>
    </message>
    <message>
        <source>&amp;Edit Details</source>
        <translation>&amp;Editar os detalhes</translation>
    </message>
    <message>
        <source>&amp;Invite Others</source>
        <translation>&amp;Convidar outras pessoas</translation>
    </message>
    <message>
        <source>&amp;Delete Session</source>
        <translation>E&amp;liminar a sessão</translation>
    </message>
    <message>
        <source>&amp;Join %1</source>
        <translation>&amp;Participar em %1</translation>
    </message>
    <message>
        <source>&amp;Sort by Name</source>
        <translation>O&amp;rdenar por nome</translation>
    </message>
    <message>
        <source>&amp;Sort by Number</source>
        <translation>O&amp;rdenar por número</translation>
    </message>
    <message>
        <source>H&amp;ost a Session</source>
        <translation>&amp;Organizar uma sessão</translation>
    </message>
    <message>
        <source>&amp;Join a Session</source>
        <translation>&amp;Participar numa sessão</translation>
    </message>
    <message>
        <source>Add &amp;New Session</source>
        <translation>Adicionar &amp;nova sessão</translation>
    </message>
</context>
<context>
    <name>Settings</name>
    <message>
        <source>Your settings cannot be saved, because this file cannot be written:
%1

Settings you change now are lost when the program ends.</source>
        <translation>Não é possível guardar as definições, porque não é possível escrever neste ficheiro:
%1

As definições alteradas agora perdem-se quando o programa terminar.</translation>
    </message>
    <message>
        <source>No keyring is available on this desktop, so your password is kept in the settings file, which only you can read:
%1</source>
        <translation>Não há nenhum porta-chaves disponível neste ambiente de trabalho, por isso a sua palavra-passe fica guardada no ficheiro de definições, que só o utilizador pode ler:
%1</translation>
    </message>
    <message>
        <source>Access to the keyring was refused, so your password is not saved: Telarix keeps it only until it ends, and you will need to enter it again next time.</source>
        <translation>O acesso ao porta-chaves foi recusado, por isso a sua palavra-passe não foi guardada: o Telarix só a mantém até terminar, e terá de a introduzir novamente da próxima vez.</translation>
    </message>
    <message>
        <source>The keyring has not taken your password: it does not answer. Telarix keeps the password while it runs; if the keyring still has not taken it when Telarix ends, the password is not saved, and you will need to enter it again next time.</source>
        <translation>O porta-chaves não recebeu a sua palavra-passe: não responde. O Telarix guarda a palavra-passe enquanto estiver em execução; se o porta-chaves ainda não a tiver recebido quando o Telarix terminar, a palavra-passe não é guardada e terá de a introduzir novamente da próxima vez.</translation>
    </message>
</context>
<context>
    <name>Setup</name>
    <message>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>Use Plain X11 Capture (XGetImage)</source>
        <translation>Usar a captura X11 simples (XGetImage)</translation>
    </message>
    <message>
        <source>Do not change the Authentication Server unless directed to by your service provider.</source>
        <translation>Não altere o servidor de autenticação, a menos que o seu fornecedor de serviço o indique.</translation>
    </message>
    <message>
        <source>Audio Output (%1ms jitter buffer)</source>
        <translation>Saída de áudio (memória anti-oscilação de %1 ms)</translation>
    </message>
    <message>
        <source>Could Not Connect to Server</source>
        <translation>Não foi possível ligar ao servidor</translation>
    </message>
    <message>
        <source>This might be blocked by your firewall or content filter</source>
        <translation>A ligação pode estar bloqueada pela firewall ou por um filtro de conteúdos</translation>
    </message>
    <message>
        <source>Invalid User Name or Password</source>
        <translation>Nome de utilizador ou palavra-passe inválidos</translation>
    </message>
    <message>
        <source>Invalid Credentials.  Please enter your User Name and Password again.</source>
        <translation>Credenciais inválidas. Introduza novamente o nome de utilizador e a palavra-passe.</translation>
    </message>
    <message>
        <source>  *[Installed: %1 %2] </source>
        <translation>  *[Instalado: %1 %2] </translation>
    </message>
    <message>
        <source>Your login information was validated</source>
        <translation>Os seus dados de início de sessão foram validados</translation>
    </message>
    <message>
        <source>Enabling Direct Sound...</source>
        <translation>A ativar o Direct Sound...</translation>
    </message>
    <message>
        <source>Disabling Direct Sound...</source>
        <translation>A desativar o Direct Sound...</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Usar o Direct Sound</translation>
    </message>
    <message>
        <source>Could Not Connect to the Web Server</source>
        <translation>Não foi possível ligar ao servidor Web</translation>
    </message>
    <message>
        <source>Your connection was successful</source>
        <translation>A ligação foi estabelecida com êxito</translation>
    </message>
    <message>
        <source>Failed Initial Connectivity Test</source>
        <translation>Falhou o teste inicial de conectividade</translation>
    </message>
    <message>
        <source>You must validate your account first.  Validate now?</source>
        <translation>Tem de validar primeiro a sua conta. Validar agora?</translation>
    </message>
    <message>
        <source>You must test your network settings first.  Test now?</source>
        <translation>Tem de testar primeiro as definições de rede. Testar agora?</translation>
    </message>
    <message>
        <source>This option allows you to quickly switch between accounts without a password.  <byte value="xd"/>
<byte value="xd"/>
- Do not use on a public computer.  <byte value="xd"/>
- Only use on a private secure computer.  <byte value="xd"/>
- To disable this option, you need to uninstall and reinstall this client software.<byte value="xd"/>
<byte value="xd"/>
Do you want to continue?</source>
        <translation>Esta opção permite mudar rapidamente de conta sem palavra-passe.  <byte value="xd"/>
<byte value="xd"/>
- Não a utilize num computador público.  <byte value="xd"/>
- Utilize-a apenas num computador privado e seguro.  <byte value="xd"/>
- Para desativar esta opção, tem de desinstalar e voltar a instalar este cliente.<byte value="xd"/>
<byte value="xd"/>
Pretende continuar?</translation>
    </message>
    <message>
        <source>Default Account</source>
        <translation>Conta predefinida</translation>
    </message>
    <message>
        <source>Unknown Account</source>
        <translation>Conta desconhecida</translation>
    </message>
    <message>
        <source>Account %1</source>
        <translation>Conta %1</translation>
    </message>
    <message>
        <source>Remove &apos;%1&apos; Account Profile?</source>
        <translation>Remover o perfil de conta &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Account Profile</source>
        <translation>Perfil de conta</translation>
    </message>
    <message>
        <source>The network test through the web proxy %1 failed.</source>
        <translation>O teste de rede através do proxy web %1 falhou.</translation>
    </message>
    <message>
        <source>The network test through the SOCKS5 proxy %1 failed.</source>
        <translation>O teste de rede através do proxy SOCKS5 %1 falhou.</translation>
    </message>
    <message>
        <source>Not available on this desktop: global hot keys (they work only while a window of this program has the keyboard) and idle detection.</source>
        <translation>Não disponível neste ambiente de trabalho: teclas de atalho globais (só funcionam enquanto uma janela deste programa tem o teclado) e deteção de inatividade.</translation>
    </message>
    <message>
        <source>Not available on this desktop: global hot keys (they work only while a window of this program has the keyboard).</source>
        <translation>Não disponível neste ambiente de trabalho: teclas de atalho globais (só funcionam enquanto uma janela deste programa tem o teclado).</translation>
    </message>
    <message>
        <source>Not available on this desktop: idle detection.</source>
        <translation>Não disponível neste ambiente de trabalho: deteção de inatividade.</translation>
    </message>
    <message>
        <source>Waiting for the keyring…</source>
        <translation>A aguardar o porta-chaves…</translation>
    </message>
    <message>
        <source>The keyring is locked: type your password in Preferences</source>
        <translation>O porta-chaves está bloqueado: introduza a sua palavra-passe em Preferências</translation>
    </message>
    <message>
        <source>The keyring is locked: type your password</source>
        <translation>O porta-chaves está bloqueado: introduza a sua palavra-passe</translation>
    </message>
    <message>
        <source>The keyring has not answered yet, so an account profile&apos;s password is not known. Try again once the keyring has answered.</source>
        <translation>O porta-chaves ainda não respondeu, por isso a palavra-passe de um perfil de conta não é conhecida. Tente novamente quando o porta-chaves tiver respondido.</translation>
    </message>
    <message>
        <source>Forget the screen chosen for sharing</source>
        <translation>Esquecer o ecrã escolhido para partilha</translation>
    </message>
    <message>
        <source>Type your password in Preferences to sign in</source>
        <translation>Introduza a sua palavra-passe em Preferências para iniciar sessão</translation>
    </message>
    <message>
        <source>Type your password</source>
        <translation>Introduza a sua palavra-passe</translation>
    </message>
</context>
<context>
    <name>SetupClass</name>
    <message>
        <source>No Account</source>
        <translation>Sem conta</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferências</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Procurar atualizações</translation>
    </message>
    <message>
        <source>Do Not Automatically Check for New Releases</source>
        <translation>Não procurar automaticamente novas versões</translation>
    </message>
    <message>
        <source>Automatically Check for New Stable Releases</source>
        <translation>Procurar automaticamente novas versões estáveis</translation>
    </message>
    <message>
        <source>Automatically Check for New Development Releases</source>
        <translation>Procurar automaticamente novas versões de desenvolvimento</translation>
    </message>
    <message>
        <source>Log Details</source>
        <translation>Detalhe do registo</translation>
    </message>
    <message>
        <source>Minimum</source>
        <translation>Mínimo</translation>
    </message>
    <message>
        <source>More</source>
        <translation>Mais</translation>
    </message>
    <message>
        <source>Most</source>
        <translation>Máximo</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Tudo</translation>
    </message>
    <message>
        <source>Error Reporting</source>
        <translation>Relatório de erros</translation>
    </message>
    <message>
        <source>Disable Crash Dump Collection and Watchdog</source>
        <translation>Desativar a recolha de despejos de falhas e o watchdog</translation>
    </message>
    <message>
        <source>Enable Crash Dump Collection and Watchdog</source>
        <translation>Ativar a recolha de despejos de falhas e o watchdog</translation>
    </message>
    <message>
        <source>CallerID Lookup URL</source>
        <translation>URL de pesquisa da identificação do chamador</translation>
    </message>
    <message>
        <source>Quick Access URL (ALT PAUSE)</source>
        <translation>URL de acesso rápido (ALT PAUSE)</translation>
    </message>
    <message>
        <source>    Startup Options    </source>
        <translation>    Opções de arranque    </translation>
    </message>
    <message>
        <source>Start Application Automatically</source>
        <translation>Iniciar a aplicação automaticamente</translation>
    </message>
    <message>
        <source>Start Minimized</source>
        <translation>Iniciar minimizado</translation>
    </message>
    <message>
        <source>    Shutdown Options    </source>
        <translation>    Opções de encerramento    </translation>
    </message>
    <message>
        <source>Exit button Closes KN4 and its Tray Icon</source>
        <translation>O botão Sair fecha o KN4 e o respetivo ícone na área de notificação</translation>
    </message>
    <message>
        <source>Exit button Hides KN4</source>
        <translation>O botão Sair oculta o KN4</translation>
    </message>
    <message>
        <source>Always Ask </source>
        <translation>Perguntar sempre </translation>
    </message>
    <message>
        <source>    Add Shortcuts ...    </source>
        <translation>    Adicionar atalhos ...    </translation>
    </message>
    <message>
        <source>My Desktop</source>
        <translation>O meu ambiente de trabalho</translation>
    </message>
    <message>
        <source>My Programs Menu</source>
        <translation>O meu menu de programas</translation>
    </message>
    <message>
        <source>    Miscellaneous    </source>
        <translation>    Diversos    </translation>
    </message>
    <message>
        <source>Auto-Share When Hosting</source>
        <translation>Partilhar automaticamente ao organizar</translation>
    </message>
    <message>
        <source>Show Private Chat With Public Chat</source>
        <translation>Mostrar o chat privado com o chat público</translation>
    </message>
    <message>
        <source>Auto-Answer Incoming Calls</source>
        <translation>Atender automaticamente as chamadas recebidas</translation>
    </message>
    <message>
        <source>Use GDI Capture</source>
        <translation>Usar a captura GDI</translation>
    </message>
    <message>
        <source>Viewer Scaling</source>
        <translation>Escala do visualizador</translation>
    </message>
    <message>
        <source>Require Encryption</source>
        <translation>Exigir encriptação</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Geral</translation>
    </message>
    <message>
        <source>Profile Name</source>
        <translation>Nome do perfil</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicar</translation>
    </message>
    <message>
        <source>New</source>
        <translation>Novo</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remover</translation>
    </message>
    <message>
        <source>Revert Profile</source>
        <translation>Reverter o perfil</translation>
    </message>
    <message>
        <source>Manage Multiple Login Profiles (Requires Uninstall to Disable)</source>
        <translation>Gerir vários perfis de início de sessão (desativar exige desinstalar)</translation>
    </message>
    <message>
        <source>    Login Details    </source>
        <translation>    Dados de início de sessão    </translation>
    </message>
    <message>
        <source>User Name</source>
        <translation>Nome de utilizador</translation>
    </message>
    <message>
        <source>Your User Name might be your Email Address.</source>
        <translation>O seu nome de utilizador pode ser o seu endereço de e-mail.</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Palavra-passe</translation>
    </message>
    <message>
        <source>Account Type (read only)</source>
        <translation>Tipo de conta (só de leitura)</translation>
    </message>
    <message>
        <source>Authentication Server</source>
        <translation>Servidor de autenticação</translation>
    </message>
    <message>
        <source>Advanced Settings</source>
        <translation>Definições avançadas</translation>
    </message>
    <message>
        <source> Validate Account </source>
        <translation> Validar a conta </translation>
    </message>
    <message>
        <source>Clear Account</source>
        <translation>Limpar a conta</translation>
    </message>
    <message>
        <source>    Account Information    </source>
        <translation>    Informações da conta    </translation>
    </message>
    <message>
        <source>First Name</source>
        <translation>Nome próprio</translation>
    </message>
    <message>
        <source>Last Name</source>
        <translation>Apelido</translation>
    </message>
    <message>
        <source>My Display Name</source>
        <translation>O meu nome a mostrar</translation>
    </message>
    <message>
        <source>Company</source>
        <translation>Empresa</translation>
    </message>
    <message>
        <source>Title</source>
        <translation>Cargo</translation>
    </message>
    <message>
        <source>Phone</source>
        <translation>Telefone</translation>
    </message>
    <message>
        <source>Name of This Location or PC</source>
        <translation>Nome deste local ou computador</translation>
    </message>
    <message>
        <source>Manage Online...</source>
        <translation>Gerir online...</translation>
    </message>
    <message>
        <source>Receive InComing Calls at This Location or PC</source>
        <translation>Receber chamadas neste local ou computador</translation>
    </message>
    <message>
        <source>Account Setup</source>
        <translation>Configuração da conta</translation>
    </message>
    <message>
        <source>Recording / Microphone</source>
        <translation>Gravação / microfone</translation>
    </message>
    <message>
        <source>Playback / Headphones</source>
        <translation>Reprodução / auscultadores</translation>
    </message>
    <message>
        <source>Playback / Speakers</source>
        <translation>Reprodução / altifalantes</translation>
    </message>
    <message>
        <source>Ring On InComing Call</source>
        <translation>Tocar ao receber uma chamada</translation>
    </message>
    <message>
        <source>Ring PC Speaker Too</source>
        <translation>Tocar também no altifalante do PC</translation>
    </message>
    <message>
        <source>(On InComing Cal)</source>
        <translation>(ao receber uma chamada)</translation>
    </message>
    <message>
        <source>    Advanced Features    </source>
        <translation>    Funcionalidades avançadas    </translation>
    </message>
    <message>
        <source>Automatic Gain Control (AGC)</source>
        <translation>Controlo automático de ganho (AGC)</translation>
    </message>
    <message>
        <source>Remove Noise (Denoize)</source>
        <translation>Remover o ruído</translation>
    </message>
    <message>
        <source>Use Direct Sound</source>
        <translation>Usar o Direct Sound</translation>
    </message>
    <message>
        <source>Microphone Boost</source>
        <translation>Amplificação do microfone</translation>
    </message>
    <message>
        <source>    Buffer Size Real-Time Sliders    </source>
        <translation>    Controlos do tamanho da memória em tempo real    </translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Entrada</translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Saída</translation>
    </message>
    <message>
        <source>Audio Control Panel</source>
        <translation>Painel de controlo de áudio</translation>
    </message>
    <message>
        <source>System Info</source>
        <translation>Informações do sistema</translation>
    </message>
    <message>
        <source>Audio Setup</source>
        <translation>Configuração de áudio</translation>
    </message>
    <message>
        <source>    Network Proxy Settings    </source>
        <translation>    Definições de proxy de rede    </translation>
    </message>
    <message>
        <source>Connection Type</source>
        <translation>Tipo de ligação</translation>
    </message>
    <message>
        <source>No Proxies</source>
        <translation>Sem proxies</translation>
    </message>
    <message>
        <source>Auto Discover Proxies</source>
        <translation>Detetar proxies automaticamente</translation>
    </message>
    <message>
        <source>Specify Web Proxies</source>
        <translation>Indicar proxies Web</translation>
    </message>
    <message>
        <source>Test</source>
        <translation>Testar</translation>
    </message>
    <message>
        <source>HTTP Proxy</source>
        <translation>Proxy HTTP</translation>
    </message>
    <message>
        <source>:</source>
        <translation>:</translation>
    </message>
    <message>
        <source>HTTPS Proxy</source>
        <translation>Proxy HTTPS</translation>
    </message>
    <message>
        <source>    Voice UDP Port Number (Requires Application Restart)    </source>
        <translation>    Número da porta UDP de voz (requer o reinício da aplicação)    </translation>
    </message>
    <message>
        <source>Random (Recommended)</source>
        <translation>Aleatória (recomendado)</translation>
    </message>
    <message>
        <source>Default (4569)</source>
        <translation>Predefinida (4569)</translation>
    </message>
    <message>
        <source>Specific</source>
        <translation>Específica</translation>
    </message>
    <message>
        <source>    Internet Information    </source>
        <translation>    Informações da Internet    </translation>
    </message>
    <message>
        <source>Internet Speed</source>
        <translation>Velocidade da Internet</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>56K Dialup Modem</source>
        <translation>Modem telefónico de 56K</translation>
    </message>
    <message>
        <source>Low Speed DSL/Cable Modem</source>
        <translation>Modem DSL/cabo de baixa velocidade</translation>
    </message>
    <message>
        <source>High Speed DSL/Cable Modem</source>
        <translation>Modem DSL/cabo de alta velocidade</translation>
    </message>
    <message>
        <source>Nearest Location</source>
        <translation>Localização mais próxima</translation>
    </message>
    <message>
        <source>Fail call if specified server is unavailable.</source>
        <translation>Falhar a chamada se o servidor indicado não estiver disponível.</translation>
    </message>
    <message>
        <source>Network Setup</source>
        <translation>Configuração de rede</translation>
    </message>
    <message>
        <source>Speaker Phone</source>
        <translation>Telefone em alta voz</translation>
    </message>
    <message>
        <source>HTTP Proxy Port</source>
        <translation>Porta do proxy HTTP</translation>
    </message>
    <message>
        <source>HTTPS Proxy Port</source>
        <translation>Porta do proxy HTTPS</translation>
    </message>
    <message>
        <source>Specific Port Number</source>
        <translation>Número de porta específico</translation>
    </message>
</context>
<context>
    <name>Skin</name>
    <message>
        <source>Host</source>
        <translation>Anfitrião</translation>
    </message>
    <message>
        <source>Guest</source>
        <translation>Convidado</translation>
    </message>
</context>
<context>
    <name>TelarixClient</name>
    <message>
        <source>Unknown Data Server Error (%1).  Please try again.</source>
        <translation>Erro desconhecido do servidor de dados (%1). Tente novamente.</translation>
    </message>
    <message>
        <source>Someone else</source>
        <translation>Outra pessoa</translation>
    </message>
    <message>
        <source>%1 is already presenting.  Do you want to present instead?</source>
        <translation>%1 já está a apresentar. Pretende apresentar em vez dele?</translation>
    </message>
    <message>
        <source>Call Already In Progress</source>
        <translation>Chamada já em curso</translation>
    </message>
    <message>
        <source>Voice Call</source>
        <translation>Chamada de voz</translation>
    </message>
    <message>
        <source>Presenter View: %1</source>
        <translation>Vista do apresentador: %1</translation>
    </message>
    <message>
        <source>Please try again</source>
        <translation>Tente novamente</translation>
    </message>
    <message>
        <source>Data Call Timeout</source>
        <translation>A chamada de dados excedeu o tempo limite</translation>
    </message>
    <message>
        <source>Invalid Access Code.</source>
        <translation>Código de acesso inválido.</translation>
    </message>
    <message>
        <source>%1 not logged in.</source>
        <translation>%1 não tem sessão iniciada.</translation>
    </message>
    <message>
        <source>%1 already logged in from another location.</source>
        <translation>%1 já tem sessão iniciada noutro local.</translation>
    </message>
    <message>
        <source>%1 already logged in from same location.</source>
        <translation>%1 já tem sessão iniciada no mesmo local.</translation>
    </message>
    <message>
        <source>Invalid Account.</source>
        <translation>Conta inválida.</translation>
    </message>
    <message>
        <source>Data Server Connection Error</source>
        <translation>Erro de ligação ao servidor de dados</translation>
    </message>
    <message>
        <source>Access Denied to Session (Invalid One-Time-Password)</source>
        <translation>Acesso à sessão negado (palavra-passe de utilização única inválida)</translation>
    </message>
    <message>
        <source>Too Many Concurrent Sessions</source>
        <translation>Demasiadas sessões em simultâneo</translation>
    </message>
    <message>
        <source>Please try again later or Upgrade your Account</source>
        <translation>Tente novamente mais tarde ou atualize a sua conta</translation>
    </message>
    <message>
        <source>Invalid Session.</source>
        <translation>Sessão inválida.</translation>
    </message>
    <message>
        <source>File not found or you are not the owner of file.</source>
        <translation>Ficheiro não encontrado ou não é o proprietário do ficheiro.</translation>
    </message>
    <message>
        <source>Data Service Parameter Error.  Please Update your Software.</source>
        <translation>Erro de parâmetro do serviço de dados. Atualize o software.</translation>
    </message>
    <message>
        <source>Access not allowed outside scheduled times.</source>
        <translation>Acesso não permitido fora dos horários agendados.</translation>
    </message>
    <message>
        <source>DNS Address Resolution Error.</source>
        <translation>Erro de resolução do endereço DNS.</translation>
    </message>
    <message>
        <source>Data Call Rejected.</source>
        <translation>Chamada de dados rejeitada.</translation>
    </message>
    <message>
        <source>Invalid Data Session.</source>
        <translation>Sessão de dados inválida.</translation>
    </message>
    <message>
        <source>Data Server Full.</source>
        <translation>Servidor de dados cheio.</translation>
    </message>
    <message>
        <source>Data Session Full.</source>
        <translation>Sessão de dados cheia.</translation>
    </message>
    <message>
        <source>Data Session Locked.</source>
        <translation>Sessão de dados bloqueada.</translation>
    </message>
    <message>
        <source>Password Required.</source>
        <translation>Palavra-passe necessária.</translation>
    </message>
    <message>
        <source>Invalid Password.</source>
        <translation>Palavra-passe inválida.</translation>
    </message>
    <message>
        <source>Unreachable Top Provider.</source>
        <translation>Fornecedor principal inacessível.</translation>
    </message>
    <message>
        <source>Invalid Certificate.</source>
        <translation>Certificado inválido.</translation>
    </message>
    <message>
        <source>Missing SSL Library.</source>
        <translation>Biblioteca SSL em falta.</translation>
    </message>
    <message>
        <source>Data Call Error</source>
        <translation>Erro na chamada de dados</translation>
    </message>
    <message>
        <source>Software Update Required.</source>
        <translation>É necessária uma atualização do software.</translation>
    </message>
    <message>
        <source>Unknown Error</source>
        <translation>Erro desconhecido</translation>
    </message>
</context>
<context>
    <name>TextDisplayFrame</name>
    <message>
        <source>Text Edit</source>
        <translation>Edição de texto</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
</context>
<context>
    <name>TextEditTool</name>
    <message>
        <source>Bold Text</source>
        <translation>Negrito</translation>
    </message>
    <message>
        <source>Italic Text</source>
        <translation>Itálico</translation>
    </message>
    <message>
        <source>Underline Text</source>
        <translation>Sublinhado</translation>
    </message>
    <message>
        <source>Justify Text</source>
        <translation>Justificar o texto</translation>
    </message>
    <message>
        <source>Left Justify Text</source>
        <translation>Alinhar o texto à esquerda</translation>
    </message>
    <message>
        <source>Center Text</source>
        <translation>Centrar o texto</translation>
    </message>
    <message>
        <source>Right Justify Text</source>
        <translation>Alinhar o texto à direita</translation>
    </message>
</context>
<context>
    <name>TextInput</name>
    <message>
        <source>Cancel Edit</source>
        <translation>Cancelar a edição</translation>
    </message>
    <message>
        <source>Edit Done</source>
        <translation>Edição concluída</translation>
    </message>
</context>
<context>
    <name>Tls</name>
    <message>
        <source>it is not trusted</source>
        <translation>não é fidedigno</translation>
    </message>
    <message>
        <source>it has expired</source>
        <translation>expirou</translation>
    </message>
    <message>
        <source>it is not valid yet</source>
        <translation>ainda não é válido</translation>
    </message>
    <message>
        <source>it was made out for another host</source>
        <translation>foi emitido para outro servidor</translation>
    </message>
    <message>
        <source>it was revoked</source>
        <translation>foi revogado</translation>
    </message>
    <message>
        <source>The certificate of %1 was refused: %2.</source>
        <translation>O certificado de %1 foi recusado: %2.</translation>
    </message>
</context>
<context>
    <name>VideoDockWidget</name>
    <message>
        <source>Are you sure you want to delete recording %1?</source>
        <translation>Tem a certeza de que pretende eliminar a gravação %1?</translation>
    </message>
</context>
<context>
    <name>WhiteBoard</name>
    <message>
        <source>Set Pen Size</source>
        <translation>Definir a espessura da caneta</translation>
    </message>
    <message>
        <source>Select pen size between 1 and 50:</source>
        <translation>Escolha uma espessura de caneta entre 1 e 50:</translation>
    </message>
    <message>
        <source>No picture of the screen could be had on this desktop: you are drawing on a blank board.</source>
        <translation>Neste ambiente de trabalho não é possível obter uma imagem do ecrã: está a desenhar num quadro em branco.</translation>
    </message>
    <message>
        <source>This desktop refused a picture of the screen: you are drawing on a blank board. Annotate again and allow the picture when the desktop asks.</source>
        <translation>Este ambiente de trabalho recusou uma imagem do ecrã: está a desenhar num quadro em branco. Escolha «Anotar» de novo e permita a imagem quando o ambiente de trabalho perguntar.</translation>
    </message>
</context>
<context>
    <name>WhiteBoardWindow</name>
    <message>
        <source>D&amp;elete</source>
        <translation>&amp;Eliminar</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Eliminar</translation>
    </message>
    <message>
        <source>&amp;Save Workbook</source>
        <translation>&amp;Guardar caderno</translation>
    </message>
    <message>
        <source>&amp;Close Workbook</source>
        <translation>&amp;Fechar caderno</translation>
    </message>
    <message>
        <source>N&amp;ew Slide</source>
        <translation>Novo &amp;diapositivo</translation>
    </message>
    <message>
        <source>&amp;Snap to Grid</source>
        <translation>Ali&amp;nhar à grelha</translation>
    </message>
    <message>
        <source>Snap to grid</source>
        <translation>Alinhar à grelha</translation>
    </message>
    <message>
        <source>Rotate &amp;45° Clockwise</source>
        <translation>Rodar &amp;45° para a direita</translation>
    </message>
    <message>
        <source>Rotate 45° degrees</source>
        <translation>Rodar 45°</translation>
    </message>
    <message>
        <source>Rotate 4&amp;5° Counter-Clockwise</source>
        <translation>Rodar 4&amp;5° para a esquerda</translation>
    </message>
    <message>
        <source>Rotate 45° Counter-Clockwise</source>
        <translation>Rodar 45° para a esquerda</translation>
    </message>
    <message>
        <source>&amp;Canvas Size...</source>
        <translation>Tamanho da &amp;tela...</translation>
    </message>
    <message>
        <source>Flip &amp;Horizontal</source>
        <translation>Espelhar na hori&amp;zontal</translation>
    </message>
    <message>
        <source>Mirror shape horizontally</source>
        <translation>Espelhar a forma na horizontal</translation>
    </message>
    <message>
        <source>Flip &amp;Vertical</source>
        <translation>Espelhar na &amp;vertical</translation>
    </message>
    <message>
        <source>Mirror shape vertically</source>
        <translation>Espelhar a forma na vertical</translation>
    </message>
    <message>
        <source>Move to &amp;Front</source>
        <translation>Trazer para a &amp;frente</translation>
    </message>
    <message>
        <source>Bring shape to the front in Z-Order</source>
        <translation>Trazer a forma para a frente</translation>
    </message>
    <message>
        <source>Move to &amp;Back</source>
        <translation>Enviar para trá&amp;s</translation>
    </message>
    <message>
        <source>Send shape to back in Z-Order</source>
        <translation>Enviar a forma para trás</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>&amp;Reduzir</translation>
    </message>
    <message>
        <source>Zoom Out</source>
        <translation>Reduzir</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>&amp;Ampliar</translation>
    </message>
    <message>
        <source>Zoom In</source>
        <translation>Ampliar</translation>
    </message>
    <message>
        <source>Zoom to &amp;Actual Size</source>
        <translation>&amp;Tamanho real</translation>
    </message>
    <message>
        <source>Scale 1:1</source>
        <translation>Escala 1:1</translation>
    </message>
    <message>
        <source>Cle&amp;ar background</source>
        <translation>&amp;Limpar fundo</translation>
    </message>
    <message>
        <source>Clear background</source>
        <translation>Limpar o fundo</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Anular</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Anular</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Refazer</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Refazer</translation>
    </message>
    <message>
        <source>&amp;Open Workbook...</source>
        <translation>&amp;Abrir caderno...</translation>
    </message>
    <message>
        <source>Open Workbook</source>
        <translation>Abrir caderno</translation>
    </message>
    <message>
        <source>Save Workbook &amp;As...</source>
        <translation>Guardar caderno &amp;como...</translation>
    </message>
    <message>
        <source>C&amp;ut</source>
        <translation>Cor&amp;tar</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Cortar</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copiar</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>Co&amp;lar</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Colar</translation>
    </message>
    <message>
        <source>Paste into &amp;new slide</source>
        <translation>Colar num &amp;novo diapositivo</translation>
    </message>
    <message>
        <source>&amp;Select All</source>
        <translation>&amp;Selecionar tudo</translation>
    </message>
    <message>
        <source>&amp;Deselect All</source>
        <translation>Desselecionar t&amp;udo</translation>
    </message>
    <message>
        <source>&amp;Fit To Window</source>
        <translation>Ajustar à &amp;janela</translation>
    </message>
    <message>
        <source>Show &amp;Grid</source>
        <translation>Mostrar &amp;grelha</translation>
    </message>
    <message>
        <source>R&amp;esize...</source>
        <translation>Redimensi&amp;onar...</translation>
    </message>
    <message>
        <source>&amp;Reset...</source>
        <translation>&amp;Repor...</translation>
    </message>
    <message>
        <source>Rotate &amp;90° Clockwise</source>
        <translation>Rodar &amp;90° para a direita</translation>
    </message>
    <message>
        <source>Rotate 9&amp;0° Counter-Clockwise</source>
        <translation>Rodar 9&amp;0° para a esquerda</translation>
    </message>
    <message>
        <source>Rotate &amp;180° Clockwise</source>
        <translation>Rodar &amp;180° para a direita</translation>
    </message>
    <message>
        <source>Rotate C&amp;ustom...</source>
        <translation>Rodar com ângulo &amp;personalizado...</translation>
    </message>
    <message>
        <source>Help &amp;Topics</source>
        <translation>&amp;Tópicos de ajuda</translation>
    </message>
    <message>
        <source>T&amp;utorials</source>
        <translation>T&amp;utoriais</translation>
    </message>
    <message>
        <source>Rel&amp;ocate Toolbars</source>
        <translation>Re&amp;posicionar barras de ferramentas</translation>
    </message>
    <message>
        <source>&amp;About...</source>
        <translation>&amp;Acerca de...</translation>
    </message>
    <message>
        <source>Fit to &amp;Width</source>
        <translation>Ajustar à &amp;largura</translation>
    </message>
    <message>
        <source>Fit to Width</source>
        <translation>Ajustar à largura</translation>
    </message>
    <message>
        <source>Fit to &amp;Height</source>
        <translation>Ajustar à alt&amp;ura</translation>
    </message>
    <message>
        <source>Fit to Height</source>
        <translation>Ajustar à altura</translation>
    </message>
    <message>
        <source>Show &amp;History</source>
        <translation>Mostrar &amp;histórico</translation>
    </message>
    <message>
        <source>Cl&amp;ose Polygon</source>
        <translation>Fec&amp;har polígono</translation>
    </message>
    <message>
        <source>Show &amp;Bookmarks</source>
        <translation>Mostrar &amp;marcadores</translation>
    </message>
    <message>
        <source>Show Bookmarks</source>
        <translation>Mostrar marcadores</translation>
    </message>
    <message>
        <source>RestoreImageToOriginalSize</source>
        <translation>Restaurar o tamanho original da imagem</translation>
    </message>
    <message>
        <source>Restore To Original Size</source>
        <translation>Restaurar o tamanho original</translation>
    </message>
    <message>
        <source>&amp;New Workbook</source>
        <translation>&amp;Novo caderno</translation>
    </message>
    <message>
        <source>Listen for clients</source>
        <translation>Aguardar clientes</translation>
    </message>
    <message>
        <source>Connect to server</source>
        <translation>Ligar ao servidor</translation>
    </message>
    <message>
        <source>From &amp;File...</source>
        <translation>Do &amp;ficheiro...</translation>
    </message>
    <message>
        <source>From &amp;Clipboard</source>
        <translation>Da área de &amp;transferência</translation>
    </message>
    <message>
        <source>&amp;Not Scaled</source>
        <translation>&amp;Sem escala</translation>
    </message>
    <message>
        <source>&amp;Scaled</source>
        <translation>&amp;Com escala</translation>
    </message>
    <message>
        <source>S&amp;tretched</source>
        <translation>&amp;Esticado</translation>
    </message>
    <message>
        <source>Cente&amp;red</source>
        <translation>Cent&amp;rado</translation>
    </message>
    <message>
        <source>&amp;Tiled</source>
        <translation>&amp;Mosaico</translation>
    </message>
    <message>
        <source>Du&amp;plicate Slide</source>
        <translation>&amp;Duplicar diapositivo</translation>
    </message>
    <message>
        <source>Dele&amp;te Empty Slides</source>
        <translation>Eliminar diapositivos &amp;vazios</translation>
    </message>
    <message>
        <source>Hide Connect Menu</source>
        <translation>Ocultar o menu de ligação</translation>
    </message>
    <message>
        <source>&amp;Bring Forward</source>
        <translation>&amp;Avançar</translation>
    </message>
    <message>
        <source>Bring shape forward in the Z-Order</source>
        <translation>Avançar a forma uma posição na ordem Z</translation>
    </message>
    <message>
        <source>&amp;Send Backward</source>
        <translation>&amp;Recuar</translation>
    </message>
    <message>
        <source>Send shape backward in the Z-Order</source>
        <translation>Recuar a forma uma posição na ordem Z</translation>
    </message>
    <message>
        <source>Cle&amp;ar Slide</source>
        <translation>Lim&amp;par diapositivo</translation>
    </message>
    <message>
        <source>Clear Slide</source>
        <translation>Limpar o diapositivo</translation>
    </message>
    <message>
        <source>&amp;Start Sharing Whiteboard</source>
        <translation>&amp;Iniciar a partilha do quadro</translation>
    </message>
    <message>
        <source>Resume Session</source>
        <translation>Retomar a sessão</translation>
    </message>
    <message>
        <source>&amp;Pointer</source>
        <translation>P&amp;onteiro</translation>
    </message>
    <message>
        <source>Pointer</source>
        <translation>Ponteiro</translation>
    </message>
    <message>
        <source>swapColors</source>
        <translation>swapColors</translation>
    </message>
    <message>
        <source>Swap Colors</source>
        <translation>Trocar as cores</translation>
    </message>
    <message>
        <source>defaultColors</source>
        <translation>defaultColors</translation>
    </message>
    <message>
        <source>Reset to Default Colors</source>
        <translation>Repor as cores predefinidas</translation>
    </message>
    <message>
        <source>Promote to Presenter</source>
        <translation>Promover a apresentador</translation>
    </message>
    <message>
        <source>S&amp;top Sharing Whiteboard</source>
        <translation>&amp;Parar a partilha do quadro</translation>
    </message>
    <message>
        <source>Stop Sharing Whiteboard</source>
        <translation>Parar a partilha do quadro</translation>
    </message>
    <message>
        <source>Make Me Moderator</source>
        <translation>Tornar-me moderador</translation>
    </message>
    <message>
        <source>Make Me Presenter</source>
        <translation>Tornar-me apresentador</translation>
    </message>
    <message>
        <source>Lose connection</source>
        <translation>Perder a ligação</translation>
    </message>
    <message>
        <source>Take Presentation</source>
        <translation>Assumir a apresentação</translation>
    </message>
    <message>
        <source>Pause Presentation (debug)</source>
        <translation>Pausar a apresentação (depuração)</translation>
    </message>
    <message>
        <source>Save Slide As &amp;Image</source>
        <translation>Guardar diapositivo como &amp;imagem</translation>
    </message>
    <message>
        <source>Save Slide As Image</source>
        <translation>Guardar o diapositivo como imagem</translation>
    </message>
    <message>
        <source>New BPMN Slide</source>
        <translation>Novo diapositivo BPMN</translation>
    </message>
    <message>
        <source>&amp;Print Workbook...</source>
        <translation>Im&amp;primir caderno...</translation>
    </message>
    <message>
        <source>Print Workbook</source>
        <translation>Imprimir o caderno</translation>
    </message>
    <message>
        <source>Add Unknown Command</source>
        <translation>Adicionar comando desconhecido</translation>
    </message>
    <message>
        <source>Allow Student Pointers</source>
        <translation>Permitir ponteiros dos alunos</translation>
    </message>
    <message>
        <source>Allow Students to use pointers</source>
        <translation>Permitir que os alunos usem ponteiros</translation>
    </message>
    <message>
        <source>Pointers</source>
        <translation>Ponteiros</translation>
    </message>
    <message>
        <source>Add Movie Shape</source>
        <translation>Adicionar forma de filme</translation>
    </message>
    <message>
        <source>MainWindow</source>
        <translation>Janela principal</translation>
    </message>
    <message>
        <source>History</source>
        <translation>Histórico</translation>
    </message>
    <message>
        <source>Bookmarks</source>
        <translation>Marcadores</translation>
    </message>
    <message>
        <source>Add bookmark (Ctrl+K)</source>
        <translation>Adicionar marcador (Ctrl+K)</translation>
    </message>
    <message>
        <source>Remove bookmark</source>
        <translation>Remover marcador</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Ficheiro</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Editar</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ver</translation>
    </message>
    <message>
        <source>Session</source>
        <translation>Sessão</translation>
    </message>
    <message>
        <source>Objects</source>
        <translation>Objetos</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Ficheiro</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Editar</translation>
    </message>
    <message>
        <source>&amp;Background</source>
        <translation>&amp;Fundo</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ver</translation>
    </message>
    <message>
        <source>&amp;Objects</source>
        <translation>&amp;Objetos</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Definições</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>A&amp;juda</translation>
    </message>
    <message>
        <source>Sh&amp;aring</source>
        <translation>&amp;Partilha</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Ligação</translation>
    </message>
</context>
<context>
    <name>WizardHostSession</name>
    <message>
        <source>Host Now</source>
        <translation>Organizar agora</translation>
    </message>
    <message>
        <source>Host A Session Wizard</source>
        <translation>Assistente para organizar uma sessão</translation>
    </message>
</context>
<context>
    <name>WizardHostSessionPage1</name>
    <message>
        <source>Available Sessions:</source>
        <translation>Sessões disponíveis:</translation>
    </message>
    <message>
        <source>Access Code:</source>
        <translation>Código de acesso:</translation>
    </message>
    <message>
        <source>Dial using VoIP:</source>
        <translation>Ligar por VoIP:</translation>
    </message>
    <message>
        <source>Start sharing immediately:</source>
        <translation>Começar a partilhar de imediato:</translation>
    </message>
    <message>
        <source>Guests will see participant list:</source>
        <translation>Os convidados veem a lista de participantes:</translation>
    </message>
    <message>
        <source>Guests can public chat:</source>
        <translation>Os convidados podem usar o chat público:</translation>
    </message>
    <message>
        <source>Guest-to-Guest private chat:</source>
        <translation>Chat privado entre convidados:</translation>
    </message>
    <message>
        <source>Mute Guests when they Join:</source>
        <translation>Desativar o som dos convidados quando entram:</translation>
    </message>
    <message>
        <source>Guests can UnMute themselves:</source>
        <translation>Os convidados podem ativar o próprio som:</translation>
    </message>
    <message>
        <source>Voice dial-in number:</source>
        <translation>Número de acesso telefónico de voz:</translation>
    </message>
    <message>
        <source>Moderator access code:</source>
        <translation>Código de acesso do moderador:</translation>
    </message>
    <message>
        <source>Guest access code:</source>
        <translation>Código de acesso do convidado:</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Selecionar...</translation>
    </message>
    <message>
        <source>%1 with PIN %2</source>
        <translation>%1 com o PIN %2</translation>
    </message>
    <message>
        <source>  (VoIP not available)</source>
        <translation>  (VoIP não disponível)</translation>
    </message>
    <message>
        <source>Create Session</source>
        <translation>Criar sessão</translation>
    </message>
    <message>
        <source>Edit Session</source>
        <translation>Editar sessão</translation>
    </message>
    <message>
        <source>Please create a new session first</source>
        <translation>Crie primeiro uma nova sessão</translation>
    </message>
    <message>
        <source>Host A Session</source>
        <translation>Organizar uma sessão</translation>
    </message>
    <message>
        <source>Selected Planned Session or Create New Session</source>
        <translation>Selecione uma sessão agendada ou crie uma nova</translation>
    </message>
</context>
<context>
    <name>WizardInvite</name>
    <message>
        <source>Invite Wizard</source>
        <translation>Assistente de convites</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>For voice teleconferencing, please dial &lt;b&gt;%1&lt;/b&gt; and enter PIN: &lt;b&gt;%2&lt;/b&gt;</source>
        <translation>Para a teleconferência de voz, ligue para &lt;b&gt;%1&lt;/b&gt; e introduza o PIN: &lt;b&gt;%2&lt;/b&gt;</translation>
    </message>
</context>
<context>
    <name>WizardInviteEMail</name>
    <message>
        <source>Invite Others By Email</source>
        <translation>Convidar outras pessoas por e-mail</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Siga estas instruções</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Siga estas instruções para convidar outras pessoas para a sessão %1</translation>
    </message>
    <message>
        <source>guest@example.com</source>
        <translation>convidado@example.com</translation>
    </message>
    <message>
        <source>Please enter the guest email addresses (separated by commas) and click &lt;b&gt;Send Email&lt;/b&gt;</source>
        <translation>Introduza os endereços de e-mail dos convidados (separados por vírgulas) e clique em &lt;b&gt;Enviar e-mail&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Send Email</source>
        <translation>Enviar e-mail</translation>
    </message>
    <message>
        <source>Prompt guest for name and email</source>
        <translation>Pedir ao convidado o nome e o e-mail</translation>
    </message>
    <message>
        <source>Provide remote support</source>
        <translation>Prestar suporte remoto</translation>
    </message>
    <message>
        <source>Use teleconferencing</source>
        <translation>Usar teleconferência</translation>
    </message>
    <message>
        <source>Please enter one or more e-mail addresses separated by a comma</source>
        <translation>Introduza um ou mais endereços de e-mail separados por vírgulas</translation>
    </message>
    <message>
        <source>Please fix the invalid email address in the list</source>
        <translation>Corrija o endereço de e-mail inválido na lista</translation>
    </message>
    <message>
        <source>The email invitation could not be sent</source>
        <translation>Não foi possível enviar o convite por e-mail</translation>
    </message>
    <message>
        <source>Sending the email invitation...</source>
        <translation>A enviar o convite por e-mail...</translation>
    </message>
    <message>
        <source>Email invitation was sent</source>
        <translation>O convite por e-mail foi enviado</translation>
    </message>
    <message>
        <source>The email invitation could not be sent, please try again</source>
        <translation>Não foi possível enviar o convite por e-mail, tente novamente</translation>
    </message>
    <message>
        <source>Error:  Please send email first or cancel</source>
        <translation>Erro: envie primeiro o e-mail ou cancele</translation>
    </message>
</context>
<context>
    <name>WizardInviteIM</name>
    <message>
        <source>Invite Others By Instant Messenger</source>
        <translation>Convidar outras pessoas por mensagem instantânea</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Siga estas instruções para convidar outras pessoas para a sessão %1</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Siga estas instruções</translation>
    </message>
    <message>
        <source>Open your Instant Messenger and PASTE the &lt;b&gt;Invite Message&lt;/b&gt; from your clipboard.</source>
        <translation>Abra o seu programa de mensagens instantâneas e COLE a &lt;b&gt;mensagem de convite&lt;/b&gt; da área de transferência.</translation>
    </message>
    <message>
        <source>Prompt guest for name and email</source>
        <translation>Pedir ao convidado o nome e o e-mail</translation>
    </message>
    <message>
        <source>Provide remote support</source>
        <translation>Prestar suporte remoto</translation>
    </message>
    <message>
        <source>Use teleconferencing</source>
        <translation>Usar teleconferência</translation>
    </message>
    <message>
        <source>Please join me at %1%2</source>
        <translation>Junte-se a mim em %1%2</translation>
    </message>
    <message>
        <source>&lt;b&gt;Invite Message&lt;/b&gt; is already in your clipboard:&lt;br /&gt;%1</source>
        <translation>A &lt;b&gt;mensagem de convite&lt;/b&gt; já está na área de transferência:&lt;br /&gt;%1</translation>
    </message>
</context>
<context>
    <name>WizardInvitePhone</name>
    <message>
        <source>Invite Others By Telephone</source>
        <translation>Convidar outras pessoas por telefone</translation>
    </message>
    <message>
        <source>Please follow these Instructions to Invite Others to the Session %1</source>
        <translation>Siga estas instruções para convidar outras pessoas para a sessão %1</translation>
    </message>
    <message>
        <source>Please follow these Instructions</source>
        <translation>Siga estas instruções</translation>
    </message>
    <message>
        <source>Please ask your guests to:&lt;ol&gt;&lt;li&gt;&lt;p&gt;Open their web browser and go to &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Now Click on &quot;Join a Session&quot;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Enter the Access Code: &lt;b&gt;%2&lt;/b&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Enter their Name as they would like it to show in the Participant List and Email Address&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Check &quot;Remember Me&quot; if they want to avoid retyping this information in future&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Now Click on the &quot;Join&quot; or &quot;Get Remote Support&quot; button to connect to your Session&lt;/p&gt;&lt;/li&gt;%3&lt;/ol&gt;</source>
        <translation>Peça aos seus convidados que:&lt;ol&gt;&lt;li&gt;&lt;p&gt;Abram o navegador e acedam a &lt;a href=&quot;%1&quot;&gt;%1&lt;/a&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Cliquem em &quot;Participar numa sessão&quot;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Introduzam o código de acesso: &lt;b&gt;%2&lt;/b&gt;&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Introduzam o nome, tal como o querem ver na lista de participantes, e o endereço de e-mail&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Selecionem &quot;Lembrar-me&quot; se não quiserem voltar a escrever estas informações no futuro&lt;/p&gt;&lt;/li&gt;&lt;li&gt;&lt;p&gt;Cliquem no botão &quot;Participar&quot; ou &quot;Obter suporte remoto&quot; para se ligarem à sua sessão&lt;/p&gt;&lt;/li&gt;%3&lt;/ol&gt;</translation>
    </message>
</context>
<context>
    <name>WizardInviteSelect</name>
    <message>
        <source>Invite Others</source>
        <translation>Convidar outras pessoas</translation>
    </message>
    <message>
        <source>Select...</source>
        <translation>Selecionar...</translation>
    </message>
    <message>
        <source>How would You like to Invite Others to the Session %1</source>
        <translation>Como pretende convidar outras pessoas para a sessão %1</translation>
    </message>
    <message>
        <source>How would You like to Invite Others</source>
        <translation>Como pretende convidar outras pessoas</translation>
    </message>
    <message>
        <source>Invite Someone over the &amp;Telephone</source>
        <translation>Convidar por &amp;telefone</translation>
    </message>
    <message>
        <source>Invite Someone by &amp;Instant Messenger</source>
        <translation>Convidar por mensagem &amp;instantânea</translation>
    </message>
    <message>
        <source>Invite Someone by &amp;Email</source>
        <translation>Convidar por &amp;e-mail</translation>
    </message>
    <message>
        <source>Available Sessions:</source>
        <translation>Sessões disponíveis:</translation>
    </message>
</context>
<context>
    <name>ZB</name>
    <message>
        <source>No sound settings program was found. Install pavucontrol or use your desktop&apos;s sound settings.</source>
        <translation>Não foi encontrado nenhum programa de definições de som. Instale o pavucontrol ou use as definições de som do seu ambiente de trabalho.</translation>
    </message>
</context>
<context>
    <name>ZB::BpmnToolBar</name>
    <message>
        <source>Diagrams</source>
        <translation>Diagramas</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Selecionar</translation>
    </message>
    <message>
        <source>Events</source>
        <translation>Eventos</translation>
    </message>
    <message>
        <source>Start Event</source>
        <translation>Evento inicial</translation>
    </message>
    <message>
        <source>Intermediate Event</source>
        <translation>Evento intermédio</translation>
    </message>
    <message>
        <source>End Event</source>
        <translation>Evento final</translation>
    </message>
    <message>
        <source>Activities</source>
        <translation>Atividades</translation>
    </message>
    <message>
        <source>Task Activity</source>
        <translation>Tarefa</translation>
    </message>
    <message>
        <source>Sub Process Activity</source>
        <translation>Subprocesso</translation>
    </message>
    <message>
        <source>Gateway</source>
        <translation>Gateway</translation>
    </message>
    <message>
        <source>Connectors</source>
        <translation>Conectores</translation>
    </message>
    <message>
        <source>Sequence Flow</source>
        <translation>Fluxo de sequência</translation>
    </message>
    <message>
        <source>Message Flow</source>
        <translation>Fluxo de mensagens</translation>
    </message>
    <message>
        <source>Association Flow</source>
        <translation>Associação</translation>
    </message>
    <message>
        <source>Annotation</source>
        <translation>Anotação</translation>
    </message>
    <message>
        <source>Artifacts</source>
        <translation>Artefactos</translation>
    </message>
    <message>
        <source>Data Object</source>
        <translation>Objeto de dados</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Grupo</translation>
    </message>
</context>
<context>
    <name>ZB::BpmnView</name>
    <message>
        <source>BPMN Slide</source>
        <translation>Diapositivo BPMN</translation>
    </message>
</context>
<context>
    <name>ZB::CAppChooser</name>
    <message>
        <source>%1 Presentation Settings</source>
        <translation>%1 - Definições da apresentação</translation>
    </message>
    <message>
        <source>Select an Application to Share:</source>
        <translation>Selecione uma aplicação a partilhar:</translation>
    </message>
    <message>
        <source>Hidden regions of Shared Applications appear solid Green to Guests</source>
        <translation>As regiões ocultas das aplicações partilhadas aparecem a verde sólido aos convidados</translation>
    </message>
    <message>
        <source>Select a Monitor to Share:</source>
        <translation>Selecione um monitor a partilhar:</translation>
    </message>
    <message>
        <source>    Presentation Quality    </source>
        <translation>    Qualidade da apresentação    </translation>
    </message>
    <message>
        <source>&amp;Highest Quality, for high color graphics only (slower)</source>
        <translation>Qualidade &amp;máxima, só para gráficos com muitas cores (mais lento)</translation>
    </message>
    <message>
        <source>High Quality [&amp;default]</source>
        <translation>Qualidade alta [pre&amp;definição]</translation>
    </message>
    <message>
        <source>&amp;Medium Quality, limited colors (faster)</source>
        <translation>Qualidade méd&amp;ia, cores limitadas (mais rápido)</translation>
    </message>
    <message>
        <source>&amp;Low Quality, black and white (fastest)</source>
        <translation>Qualidade &amp;baixa, preto e branco (o mais rápido)</translation>
    </message>
    <message>
        <source>    Presentation Options    </source>
        <translation>    Opções da apresentação    </translation>
    </message>
    <message>
        <source>&amp;Show Red Outline when Sharing</source>
        <translation>Mo&amp;strar contorno vermelho ao partilhar</translation>
    </message>
    <message>
        <source>&amp;Record when Sharing</source>
        <translation>&amp;Gravar ao partilhar</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Atualizar</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Ambiente de trabalho</translation>
    </message>
    <message>
        <source>%1: &apos;%2&apos;

%3</source>
        <translation>%1: &quot;%2&quot;

%3</translation>
    </message>
    <message>
        <source>Is Shared</source>
        <translation>Está partilhada</translation>
    </message>
    <message>
        <source>Is Not Shared</source>
        <translation>Não está partilhada</translation>
    </message>
    <message>
        <source>Select to share</source>
        <translation>Selecione para partilhar</translation>
    </message>
    <message>
        <source>All Monitors</source>
        <translation>Todos os monitores</translation>
    </message>
    <message>
        <source>Hide this program&apos;s &amp;windows from Guests (they see solid Green)</source>
        <translation>&amp;Ocultar as janelas deste programa aos convidados (veem verde sólido)</translation>
    </message>
</context>
<context>
    <name>ZB::CPresentation</name>
    <message>
        <source>Your clicks and keys do not reach the parts of my screen that you see as solid green: they are hidden from you.</source>
        <translation>Os seus cliques e teclas não chegam às partes do meu ecrã que vê a verde sólido: estão ocultas para si.</translation>
    </message>
    <message>
        <source>My desktop refused a pointer position you sent, so my pointer may not be where you aimed it.</source>
        <translation>A minha área de trabalho recusou uma posição do ponteiro que enviou, por isso o meu ponteiro pode não estar onde apontou.</translation>
    </message>
</context>
<context>
    <name>ZB::ColorPicker</name>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Secondary Color</source>
        <translation>Cor secundária</translation>
    </message>
    <message>
        <source>Opacity:</source>
        <translation>Opacidade:</translation>
    </message>
    <message>
        <source>Primary Color</source>
        <translation>Cor principal</translation>
    </message>
    <message>
        <source>Default Colors</source>
        <translation>Cores predefinidas</translation>
    </message>
    <message>
        <source>Swap Colors</source>
        <translation>Trocar as cores</translation>
    </message>
    <message>
        <source>More Colors</source>
        <translation>Mais cores</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Preto</translation>
    </message>
    <message>
        <source>White</source>
        <translation>Branco</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Vermelho</translation>
    </message>
    <message>
        <source>Orange</source>
        <translation>Laranja</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Amarelo</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Verde</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Ciano</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Azul</translation>
    </message>
    <message>
        <source>Pink</source>
        <translation>Rosa</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Cinzento</translation>
    </message>
    <message>
        <source>Light Gray</source>
        <translation>Cinzento-claro</translation>
    </message>
    <message>
        <source>Dark Red</source>
        <translation>Vermelho-escuro</translation>
    </message>
    <message>
        <source>Dark Orange</source>
        <translation>Laranja-escuro</translation>
    </message>
    <message>
        <source>Dark Yellow</source>
        <translation>Amarelo-escuro</translation>
    </message>
    <message>
        <source>Dark Green</source>
        <translation>Verde-escuro</translation>
    </message>
    <message>
        <source>Dark Cyan</source>
        <translation>Ciano-escuro</translation>
    </message>
    <message>
        <source>Dark Blue</source>
        <translation>Azul-escuro</translation>
    </message>
    <message>
        <source>Dark Pink</source>
        <translation>Rosa-escuro</translation>
    </message>
    <message>
        <source>Transparent</source>
        <translation>Transparente</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>Dark Magenta</source>
        <translation>Magenta-escuro</translation>
    </message>
    <message>
        <source>Primary Color Opacity</source>
        <translation>Opacidade da cor principal</translation>
    </message>
</context>
<context>
    <name>ZB::ColorPickerDropdown</name>
    <message>
        <source>Colorpicker</source>
        <translation>Seletor de cores</translation>
    </message>
    <message>
        <source>No Color</source>
        <translation>Sem cor</translation>
    </message>
    <message>
        <source>Stop Highlighting</source>
        <translation>Parar de realçar</translation>
    </message>
</context>
<context>
    <name>ZB::Document</name>
    <message>
        <source>Not all of the dropped items couldn&apos;t be processed into images.
Please only drop image files.</source>
        <translation>Nem todos os itens largados puderam ser convertidos em imagens.
Largue apenas ficheiros de imagem.</translation>
    </message>
    <message>
        <source>Error dropping</source>
        <translation>Erro ao largar</translation>
    </message>
</context>
<context>
    <name>ZB::DocumentToolBar</name>
    <message>
        <source>Triangle</source>
        <translation>Triângulo</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Quadrado</translation>
    </message>
    <message>
        <source>Pentagon</source>
        <translation>Pentágono</translation>
    </message>
    <message>
        <source>Hexagon</source>
        <translation>Hexágono</translation>
    </message>
    <message>
        <source>Heptagon</source>
        <translation>Heptágono</translation>
    </message>
    <message>
        <source>Octagon</source>
        <translation>Octógono</translation>
    </message>
    <message>
        <source>Paint</source>
        <translation>Pintura</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Selecionar</translation>
    </message>
    <message>
        <source>Ellipse</source>
        <translation>Elipse</translation>
    </message>
    <message>
        <source>Rectangle</source>
        <translation>Retângulo</translation>
    </message>
    <message>
        <source>Regular Polygon</source>
        <translation>Polígono regular</translation>
    </message>
    <message>
        <source>Freehand Polygon</source>
        <translation>Polígono à mão livre</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Linha</translation>
    </message>
    <message>
        <source>Arrow</source>
        <translation>Seta</translation>
    </message>
    <message>
        <source>Brush</source>
        <translation>Pincel</translation>
    </message>
    <message>
        <source>Highlighter</source>
        <translation>Marcador</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
    <message>
        <source>Image</source>
        <translation>Imagem</translation>
    </message>
    <message>
        <source>Screen Capture</source>
        <translation>Captura de ecrã</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Contorno</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Preenchido</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Sólido</translation>
    </message>
</context>
<context>
    <name>ZB::GraphicsScene</name>
    <message>
        <source>The pasted contents are larger than the slide.
 Do you want to enlarge the slide to fit the contents
 or scale the contents to fit the slide?</source>
        <translation>O conteúdo colado é maior do que o diapositivo.
 Pretende aumentar o diapositivo para caber o conteúdo
 ou ajustar o conteúdo ao diapositivo?</translation>
    </message>
    <message>
        <source>Slide not large enough</source>
        <translation>Diapositivo demasiado pequeno</translation>
    </message>
    <message>
        <source>Enlarge Slide</source>
        <translation>Aumentar o diapositivo</translation>
    </message>
    <message>
        <source>Scale Contents</source>
        <translation>Ajustar o conteúdo</translation>
    </message>
</context>
<context>
    <name>ZB::Overlay</name>
    <message>
        <source>Sharing outline</source>
        <translation>Contorno da partilha</translation>
    </message>
</context>
<context>
    <name>ZB::PointerDialog</name>
    <message>
        <source>Pointers</source>
        <translation>Ponteiros</translation>
    </message>
    <message>
        <source>My Pointer</source>
        <translation>O meu ponteiro</translation>
    </message>
    <message>
        <source>Click to Point</source>
        <translation>Clique para apontar</translation>
    </message>
    <message>
        <source>Follows Mouse</source>
        <translation>Segue o rato</translation>
    </message>
    <message>
        <source>Guest Pointers</source>
        <translation>Ponteiros dos convidados</translation>
    </message>
    <message>
        <source>Visible to me</source>
        <translation>Visível para mim</translation>
    </message>
    <message>
        <source>Visible to others</source>
        <translation>Visível para os outros</translation>
    </message>
    <message>
        <source>Do not display names with Pointer</source>
        <translation>Não mostrar nomes com o ponteiro</translation>
    </message>
    <message>
        <source>Display names with Pointer</source>
        <translation>Mostrar nomes com o ponteiro</translation>
    </message>
    <message>
        <source>Lock Pointers</source>
        <translation>Bloquear os ponteiros</translation>
    </message>
    <message>
        <source>Clear Pointers</source>
        <translation>Limpar os ponteiros</translation>
    </message>
    <message>
        <source>Set as Default</source>
        <translation>Definir como predefinição</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar predefinições</translation>
    </message>
</context>
<context>
    <name>ZB::ResetDialog</name>
    <message>
        <source>Reset</source>
        <translation>Repor</translation>
    </message>
    <message>
        <source>Toolbar Settings</source>
        <translation>Definições das barras de ferramentas</translation>
    </message>
    <message>
        <source>Reset Color Toolbar to Default Colors</source>
        <translation>Repor as cores predefinidas da barra de cores</translation>
    </message>
    <message>
        <source>Reset Highlighter Toolbar to Default Colors</source>
        <translation>Repor as cores predefinidas da barra do marcador</translation>
    </message>
    <message>
        <source>Reset Tools Toolbar to Default Tools Settings</source>
        <translation>Repor as definições predefinidas da barra de ferramentas</translation>
    </message>
    <message>
        <source>Toolbar Locations</source>
        <translation>Posições das barras de ferramentas</translation>
    </message>
    <message>
        <source>Reset All to Default Locations</source>
        <translation>Repor todas as posições predefinidas</translation>
    </message>
    <message>
        <source>Reset All to Default Colors, Settings and Locations</source>
        <translation>Repor todas as cores, definições e posições predefinidas</translation>
    </message>
</context>
<context>
    <name>ZB::ResizeCanvasDialog</name>
    <message>
        <source>Resize Canvas</source>
        <translation>Redimensionar a tela</translation>
    </message>
    <message>
        <source>Resize</source>
        <translation>Redimensionar</translation>
    </message>
    <message>
        <source>Fit to Whiteboard Contents</source>
        <translation>Ajustar ao conteúdo do quadro</translation>
    </message>
    <message>
        <source>By Percentage:</source>
        <translation>Por percentagem:</translation>
    </message>
    <message>
        <source>By Size:</source>
        <translation>Por tamanho:</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>píxeis</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largura:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Altura:</translation>
    </message>
    <message>
        <source>Apply to All Slides</source>
        <translation>Aplicar a todos os diapositivos</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>Tornar predefinido</translation>
    </message>
    <message>
        <source>Summary</source>
        <translation>Resumo</translation>
    </message>
    <message>
        <source>Original Size:</source>
        <translation>Tamanho original:</translation>
    </message>
    <message>
        <source>New Size:</source>
        <translation>Novo tamanho:</translation>
    </message>
    <message>
        <source>Default Size:</source>
        <translation>Tamanho predefinido:</translation>
    </message>
    <message>
        <source>Default canvas size set to </source>
        <translation>Tamanho predefinido da tela definido para </translation>
    </message>
    <message>
        <source>Custom</source>
        <translation>Personalizado</translation>
    </message>
</context>
<context>
    <name>ZB::RotateDialog</name>
    <message>
        <source>Custom Rotation</source>
        <translation>Rotação personalizada</translation>
    </message>
    <message>
        <source>Angle (Degrees)</source>
        <translation>Ângulo (graus)</translation>
    </message>
    <message>
        <source>Hint: hold shift key to snap to 15° increments </source>
        <translation>Sugestão: mantenha a tecla Shift premida para rodar em passos de 15° </translation>
    </message>
</context>
<context>
    <name>ZB::ScreenCaptureWidget</name>
    <message>
        <source>Accept (Return)</source>
        <translation>Aceitar (Enter)</translation>
    </message>
    <message>
        <source>Cancel (Escape)</source>
        <translation>Cancelar (Escape)</translation>
    </message>
</context>
<context>
    <name>ZB::SharedWhiteBoard</name>
    <message>
        <source>Width</source>
        <translation>Largura</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Altura</translation>
    </message>
    <message>
        <source>Window</source>
        <translation>Janela</translation>
    </message>
    <message>
        <source>Not initialized</source>
        <translation>Não inicializado</translation>
    </message>
    <message>
        <source>Whiteboard</source>
        <translation>Quadro</translation>
    </message>
    <message>
        <source>New Slide</source>
        <translation>Novo diapositivo</translation>
    </message>
    <message>
        <source>Start Sharing Whiteboard</source>
        <translation>Iniciar a partilha do quadro</translation>
    </message>
    <message>
        <source>&amp;Start Sharing Whiteboard</source>
        <translation>&amp;Iniciar a partilha do quadro</translation>
    </message>
    <message>
        <source>Ctrl+Shift+F12</source>
        <translation>Ctrl+Shift+F12</translation>
    </message>
    <message>
        <source>Meta+Shift+F12</source>
        <translation>Meta+Shift+F12</translation>
    </message>
    <message>
        <source>Close workbook</source>
        <translation>Fechar o caderno</translation>
    </message>
    <message>
        <source>You will lose all unsaved changes if the workbooks are closed.
Do you want to save the workbooks?</source>
        <translation>Perderá todas as alterações não guardadas se fechar os cadernos.
Pretende guardar os cadernos?</translation>
    </message>
    <message>
        <source>Cannot Paste</source>
        <translation>Não é possível colar</translation>
    </message>
    <message>
        <source>Cannot paste the information from the clipboard.</source>
        <translation>Não é possível colar as informações da área de transferência.</translation>
    </message>
    <message>
        <source>Images (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.svg *.mng)</source>
        <translation>Imagens (*.png *.jpg *.jpeg *.bmp *.gif *.tiff *.svg *.mng)</translation>
    </message>
    <message>
        <source>Add Image</source>
        <translation>Adicionar imagem</translation>
    </message>
    <message>
        <source>New Background Image</source>
        <translation>Nova imagem de fundo</translation>
    </message>
    <message>
        <source>There is no image on the clipboard to paste into the background.</source>
        <translation>Não há nenhuma imagem na área de transferência para colar no fundo.</translation>
    </message>
    <message>
        <source>*.png;;*.jpg;;*.jpeg;;*.bmp</source>
        <translation>*.png;;*.jpg;;*.jpeg;;*.bmp</translation>
    </message>
    <message>
        <source>Error Saving Image</source>
        <translation>Erro ao guardar a imagem</translation>
    </message>
    <message>
        <source>There was an error saving the slide as in the selected format.</source>
        <translation>Ocorreu um erro ao guardar o diapositivo no formato selecionado.</translation>
    </message>
    <message>
        <source>Colors</source>
        <translation>Cores</translation>
    </message>
    <message>
        <source>Properties</source>
        <translation>Propriedades</translation>
    </message>
    <message>
        <source>Font:</source>
        <translation>Tipo de letra:</translation>
    </message>
    <message>
        <source>Font Family</source>
        <translation>Família do tipo de letra</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Tamanho:</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Tamanho do tipo de letra</translation>
    </message>
    <message>
        <source>Style:</source>
        <translation>Estilo:</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Negrito</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Itálico</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Sublinhado</translation>
    </message>
    <message>
        <source>Strikethrough</source>
        <translation>Rasurado</translation>
    </message>
    <message>
        <source>Alignment:</source>
        <translation>Alinhamento:</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Alinhar à esquerda</translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation>Centrar</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Alinhar à direita</translation>
    </message>
    <message>
        <source>Justified</source>
        <translation>Justificado</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largura:</translation>
    </message>
    <message>
        <source>Pen line width</source>
        <translation>Espessura da linha da caneta</translation>
    </message>
    <message>
        <source>Sides:</source>
        <translation>Lados:</translation>
    </message>
    <message>
        <source>Number of polygon&apos;s sides</source>
        <translation>Número de lados do polígono</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Contorno</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Preenchido</translation>
    </message>
    <message>
        <source>Solid</source>
        <translation>Sólido</translation>
    </message>
    <message>
        <source>Fill style</source>
        <translation>Estilo de preenchimento</translation>
    </message>
    <message>
        <source>Open Document</source>
        <translation>Abrir documento</translation>
    </message>
    <message>
        <source>Zorbeth files (*.zbd);; Zorbeth backup files (*.bak)</source>
        <translation>Ficheiros Zorbeth (*.zbd);; Cópias de segurança Zorbeth (*.bak)</translation>
    </message>
    <message>
        <source>Workbook already open</source>
        <translation>Caderno já aberto</translation>
    </message>
    <message>
        <source>The workbook is already open in the Whiteboard.</source>
        <translation>O caderno já está aberto no quadro.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erro</translation>
    </message>
    <message>
        <source>The target file isn&apos;t in the correct format</source>
        <translation>O ficheiro de destino não tem o formato correto</translation>
    </message>
    <message>
        <source>Save Document</source>
        <translation>Guardar documento</translation>
    </message>
    <message>
        <source>Zorbeth files (*.zbd)</source>
        <translation>Ficheiros Zorbeth (*.zbd)</translation>
    </message>
    <message>
        <source>Confirm Save</source>
        <translation>Confirmar a gravação</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 já existe.
Pretende substituí-lo?</translation>
    </message>
    <message>
        <source>Backup error</source>
        <translation>Erro na cópia de segurança</translation>
    </message>
    <message>
        <source>Couldn&apos;t backup the file before saving.
Continue saving without a backup?</source>
        <translation>Não foi possível fazer uma cópia de segurança do ficheiro antes de guardar.
Continuar a guardar sem cópia de segurança?</translation>
    </message>
    <message>
        <source>File error</source>
        <translation>Erro de ficheiro</translation>
    </message>
    <message>
        <source>Failed to save to %1</source>
        <translation>Não foi possível guardar em %1</translation>
    </message>
    <message>
        <source>A picture the slides use is missing.</source>
        <translation>Falta uma imagem usada pelos diapositivos.</translation>
    </message>
    <message>
        <source>Shared Slide</source>
        <translation>Diapositivo partilhado</translation>
    </message>
    <message>
        <source>Can&apos;t Print Workbook</source>
        <translation>Não é possível imprimir o caderno</translation>
    </message>
    <message>
        <source>You do not have permission to print this workbook.</source>
        <translation>Não tem permissão para imprimir este caderno.</translation>
    </message>
    <message>
        <source>Pointers Locked</source>
        <translation>Ponteiros bloqueados</translation>
    </message>
    <message>
        <source>Pointers Unlocked</source>
        <translation>Ponteiros desbloqueados</translation>
    </message>
    <message>
        <source>Pause Sharing Whiteboard</source>
        <translation>Pausar a partilha do quadro</translation>
    </message>
    <message>
        <source>Pau&amp;se Sharing Whiteboard</source>
        <translation>Pau&amp;sar a partilha do quadro</translation>
    </message>
    <message>
        <source>Take Presentation</source>
        <translation>Assumir a apresentação</translation>
    </message>
    <message>
        <source>Take Pre&amp;sentation</source>
        <translation>Assumir a apre&amp;sentação</translation>
    </message>
    <message>
        <source>Not Connected</source>
        <translation>Sem ligação</translation>
    </message>
    <message>
        <source>Client Not Compatible</source>
        <translation>Cliente incompatível</translation>
    </message>
    <message>
        <source>Please upgrade your client and reconnect</source>
        <translation>Atualize o cliente e volte a ligar</translation>
    </message>
    <message>
        <source>Cannot be presenter</source>
        <translation>Não é possível ser apresentador</translation>
    </message>
    <message>
        <source>Shared Whiteboard</source>
        <translation>Quadro partilhado</translation>
    </message>
    <message>
        <source>Take Presentation?</source>
        <translation>Assumir a apresentação?</translation>
    </message>
    <message>
        <source>There is another user presenting.
Do you want to present instead?</source>
        <translation>Outro utilizador está a apresentar.
Pretende apresentar em vez dele?</translation>
    </message>
    <message>
        <source>Resume Sharing Whiteboard</source>
        <translation>Retomar a partilha do quadro</translation>
    </message>
    <message>
        <source>Re&amp;sume Sharing Whiteboard</source>
        <translation>&amp;Retomar a partilha do quadro</translation>
    </message>
    <message>
        <source>Remove All</source>
        <translation>Remover tudo</translation>
    </message>
    <message>
        <source>This action will remove everything on the slide and cannot be undone.
Do you want to continue?</source>
        <translation>Esta ação remove tudo o que está no diapositivo e não pode ser anulada.
Pretende continuar?</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Guest</source>
        <comment>the name of a participant who gave none</comment>
        <translation>Convidado</translation>
    </message>
</context>
<context>
    <name>ZB::TextEdit</name>
    <message>
        <source>Text Editor</source>
        <translation>Editor de texto</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Concluído</translation>
    </message>
    <message>
        <source>Text</source>
        <translation>Texto</translation>
    </message>
</context>
<context>
    <name>ZB::TextMiniToolbar</name>
    <message>
        <source>Form</source>
        <translation>Formulário</translation>
    </message>
    <message>
        <source>Text Color</source>
        <translation>Cor do texto</translation>
    </message>
    <message>
        <source>Font Size</source>
        <translation>Tamanho do tipo de letra</translation>
    </message>
    <message>
        <source>Highlighter Color</source>
        <translation>Cor do marcador</translation>
    </message>
    <message>
        <source>Highlighter</source>
        <translation>Marcador</translation>
    </message>
    <message>
        <source>Strike out</source>
        <translation>Rasurado</translation>
    </message>
    <message>
        <source>Alignment</source>
        <translation>Alinhamento</translation>
    </message>
    <message>
        <source>Align Left</source>
        <translation>Alinhar à esquerda</translation>
    </message>
    <message>
        <source>Align Center</source>
        <translation>Centrar</translation>
    </message>
    <message>
        <source>Align Right</source>
        <translation>Alinhar à direita</translation>
    </message>
    <message>
        <source>Justify</source>
        <translation>Justificar</translation>
    </message>
    <message>
        <source>Bold</source>
        <translation>Negrito</translation>
    </message>
    <message>
        <source>Italic</source>
        <translation>Itálico</translation>
    </message>
    <message>
        <source>Underline</source>
        <translation>Sublinhado</translation>
    </message>
    <message>
        <source>Font Family</source>
        <translation>Família do tipo de letra</translation>
    </message>
</context>
<context>
    <name>ZB::Workbook</name>
    <message>
        <source>Delete Slide</source>
        <translation>Eliminar o diapositivo</translation>
    </message>
    <message>
        <source>Rename Slide</source>
        <translation>Mudar o nome do diapositivo</translation>
    </message>
    <message>
        <source>Duplicate Slide</source>
        <translation>Duplicar o diapositivo</translation>
    </message>
    <message>
        <source>Shared Slide</source>
        <translation>Diapositivo partilhado</translation>
    </message>
    <message>
        <source>Confirm resizing</source>
        <translation>Confirmar o redimensionamento</translation>
    </message>
    <message>
        <source>Some parts of the shapes on the slides will be hidden if the slides are resized.
Do you want to resize anyway?</source>
        <translation>Algumas partes das formas nos diapositivos ficarão ocultas se os diapositivos forem redimensionados.
Pretende redimensionar mesmo assim?</translation>
    </message>
    <message>
        <source>Cannot undo</source>
        <translation>Não é possível anular</translation>
    </message>
    <message>
        <source>Deleting the slide cannot be undone.
Do you want to continue?</source>
        <translation>A eliminação do diapositivo não pode ser anulada.
Pretende continuar?</translation>
    </message>
    <message>
        <source>New Slide Name</source>
        <translation>Novo nome do diapositivo</translation>
    </message>
    <message>
        <source>New Name:</source>
        <translation>Novo nome:</translation>
    </message>
    <message>
        <source>Error saving file</source>
        <translation>Erro ao guardar o ficheiro</translation>
    </message>
    <message>
        <source>Failed to save the slide</source>
        <translation>Não foi possível guardar o diapositivo</translation>
    </message>
</context>
<context>
    <name>ZB::WorkbookBar</name>
    <message>
        <source>Close workbook</source>
        <translation>Fechar o caderno</translation>
    </message>
    <message>
        <source>You will lose all unsaved changes if the workbook is closed.
Do you want to save the workbook?</source>
        <translation>Perderá todas as alterações não guardadas se fechar o caderno.
Pretende guardar o caderno?</translation>
    </message>
</context>
<context>
    <name>ZB::ZbViewer</name>
    <message>
        <source>00:00</source>
        <translation>00:00</translation>
    </message>
    <message>
        <source>Play From Beginning</source>
        <translation>Reproduzir desde o início</translation>
    </message>
    <message>
        <source>Step Back</source>
        <translation>Recuar um passo</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Reproduzir</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Step Forward</source>
        <translation>Avançar um passo</translation>
    </message>
    <message>
        <source>Goto End</source>
        <translation>Ir para o fim</translation>
    </message>
    <message>
        <source>Play Duration</source>
        <translation>Duração da reprodução</translation>
    </message>
    <message>
        <source>Resume Play</source>
        <translation>Retomar a reprodução</translation>
    </message>
    <message>
        <source>Pause Play</source>
        <translation>Pausar a reprodução</translation>
    </message>
    <message>
        <source>Playback Position</source>
        <translation>Posição da reprodução</translation>
    </message>
    <message>
        <source>Paused</source>
        <translation>Em pausa</translation>
    </message>
    <message>
        <source>Session: &apos;%1&apos;</source>
        <translation>Sessão: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>&apos;%1&apos;</source>
        <translation>&quot;%1&quot;</translation>
    </message>
    <message>
        <source>Show Normal</source>
        <translation>Mostrar normal</translation>
    </message>
    <message>
        <source>Show Scaled</source>
        <translation>Mostrar com escala</translation>
    </message>
    <message>
        <source>Scaled</source>
        <translation>Com escala</translation>
    </message>
    <message>
        <source>View Locked</source>
        <translation>Vista bloqueada</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>View Unlocked</source>
        <translation>Vista desbloqueada</translation>
    </message>
</context>
<context>
    <name>ZB::titlebar</name>
    <message>
        <source>Minimize</source>
        <translation>Minimizar</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restaurar</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximizar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Menu</source>
        <translation>Menu</translation>
    </message>
</context>
<context>
    <name>Zb</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Save All</source>
        <translation>Guardar tudo</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sim</translation>
    </message>
    <message>
        <source>Yes To All</source>
        <translation>Sim para todos</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Não</translation>
    </message>
    <message>
        <source>No To All</source>
        <translation>Não para todos</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>Abortar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Repetir</translation>
    </message>
    <message>
        <source>Ignore</source>
        <translation>Ignorar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Discard</source>
        <translation>Descartar</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Aplicar</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Repor</translation>
    </message>
    <message>
        <source>Restore Defaults</source>
        <translation>Restaurar predefinições</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>&lt; 1 sec</source>
        <translation>&lt; 1 s</translation>
    </message>
    <message>
        <source>Guest</source>
        <comment>the name of a participant who gave none</comment>
        <translation>Convidado</translation>
    </message>
    <message numerus="yes">
        <source>%n days %1</source>
        <comment>a duration; %1 the hours</comment>
        <translation>
            <numerusform>%n dia %1</numerusform>
            <numerusform>%n dias %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n secs</source>
        <comment>a duration</comment>
        <translation>
            <numerusform>%n s</numerusform>
            <numerusform>%n s</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n mins %1</source>
        <comment>a duration; %1 the seconds</comment>
        <translation>
            <numerusform>%n min %1</numerusform>
            <numerusform>%n min %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hours %1</source>
        <comment>a duration; %1 the minutes</comment>
        <translation>
            <numerusform>%n h %1</numerusform>
            <numerusform>%n h %1</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ZbConnection</name>
    <message>
        <source>Could not open %1 for writing because it may already be in use by another application or insufficient file permissions.</source>
        <translation>Não foi possível abrir %1 para escrita, porque pode estar a ser usado por outra aplicação ou as permissões do ficheiro são insuficientes.</translation>
    </message>
    <message>
        <source>Could not open %1 because it may already be in use by another application or insufficient file permissions.</source>
        <translation>Não foi possível abrir %1, porque pode estar a ser usado por outra aplicação ou as permissões do ficheiro são insuficientes.</translation>
    </message>
    <message>
        <source>There is no room left in %1: the disk, or your share of it, is full.</source>
        <translation>Não há espaço livre em %1: o disco, ou a parte dele que lhe cabe, está cheio.</translation>
    </message>
</context>
<context>
    <name>ZbHelpPanel</name>
    <message>
        <source>Please Complete Account Setup.</source>
        <translation>Conclua a configuração da conta.</translation>
    </message>
    <message>
        <source>Setup My Account</source>
        <translation>Configurar a minha conta</translation>
    </message>
    <message>
        <source>Please Create a Session.</source>
        <translation>Crie uma sessão.</translation>
    </message>
    <message>
        <source>Add New Session</source>
        <translation>Adicionar nova sessão</translation>
    </message>
</context>
<context>
    <name>ZbProgressBar</name>
    <message>
        <source>Uploaded</source>
        <translation>Carregado</translation>
    </message>
    <message>
        <source>Downloaded</source>
        <translation>Transferido</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Falha no carregamento</translation>
    </message>
    <message>
        <source>Download Failed</source>
        <translation>Falha na transferência</translation>
    </message>
</context>
<context>
    <name>ZbProgressBarClass</name>
    <message>
        <source>Progress</source>
        <translation>Progresso</translation>
    </message>
    <message>
        <source>na</source>
        <translation>n/d</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Parar</translation>
    </message>
    <message>
        <source>Open File</source>
        <translation>Abrir ficheiro</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ZbState</name>
    <message>
        <source>A link asks to change whether your desktop is shared automatically when you host a session. Allow this change?</source>
        <translation>Uma ligação pede para alterar se o seu ambiente de trabalho é partilhado automaticamente quando organiza uma sessão. Permitir esta alteração?</translation>
    </message>
    <message>
        <source>A link asks to accept support, remote-control and presentation requests in its session automatically, without asking you. Allow this?</source>
        <translation>Uma ligação pede para aceitar automaticamente, sem lhe perguntar, pedidos de suporte, de controlo remoto e de apresentação na respetiva sessão. Permitir?</translation>
    </message>
    <message>
        <source>A link asks to start the program minimised. Allow this?</source>
        <translation>Uma ligação pede para iniciar o programa minimizado. Permitir?</translation>
    </message>
    <message>
        <source>A link asks to switch to the default account profile. Switch now?</source>
        <translation>Uma ligação pede para mudar para o perfil de conta predefinido. Mudar agora?</translation>
    </message>
    <message>
        <source>A link asks to switch to the account profile &quot;%1&quot;. Switch now?</source>
        <translation>Uma ligação pede para mudar para o perfil de conta &quot;%1&quot;. Mudar agora?</translation>
    </message>
    <message>
        <source>The link&apos;s account profile then uses the service at %1 instead of %2. Use the service at %1?</source>
        <translation>O perfil de conta da ligação passa então a usar o serviço em %1 em vez de %2. Usar o serviço em %1?</translation>
    </message>
    <message>
        <source>Forcing all data calls to: %1</source>
        <translation>A forçar todas as chamadas de dados para: %1</translation>
    </message>
    <message>
        <source>Clearing forced data server</source>
        <translation>A limpar o servidor de dados forçado</translation>
    </message>
    <message>
        <source>Forcing all data calls to session guid: %1</source>
        <translation>A forçar todas as chamadas de dados para a sessão com o GUID: %1</translation>
    </message>
    <message>
        <source>Clearing forced data guid</source>
        <translation>A limpar o GUID de dados forçado</translation>
    </message>
    <message>
        <source>telarix:&lt;number&gt;|&lt;options&gt;&lt;br /&gt;<byte value="xd"/>
&lt;br /&gt;<byte value="xd"/>
Where options are:&lt;br /&gt;<byte value="xd"/>
%1</source>
        <translation>telarix:&lt;number&gt;|&lt;options&gt;&lt;br /&gt;<byte value="xd"/>
&lt;br /&gt;<byte value="xd"/>
Em que as opções são:&lt;br /&gt;<byte value="xd"/>
%1</translation>
    </message>
</context>
<context>
    <name>ZbStateEngine</name>
    <message>
        <source>N/A</source>
        <translation>N/D</translation>
    </message>
</context>
<context>
    <name>ZbSystemTray</name>
    <message>
        <source>&amp;Hide</source>
        <translation>&amp;Ocultar</translation>
    </message>
    <message>
        <source>S&amp;how</source>
        <translation>&amp;Mostrar</translation>
    </message>
    <message>
        <source>&amp;Join</source>
        <translation>&amp;Participar</translation>
    </message>
    <message>
        <source>Disconnect Myself</source>
        <translation>Desligar-me</translation>
    </message>
    <message>
        <source>Disconnect All</source>
        <translation>Desligar todos</translation>
    </message>
    <message>
        <source>&amp;Annotate</source>
        <translation>&amp;Anotar</translation>
    </message>
    <message>
        <source>&amp;Start Presentation</source>
        <translation>&amp;Iniciar a apresentação</translation>
    </message>
    <message>
        <source>&amp;Pause Presentation</source>
        <translation>Pa&amp;usar a apresentação</translation>
    </message>
    <message>
        <source>&amp;Resume Presentation</source>
        <translation>&amp;Retomar a apresentação</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Sair</translation>
    </message>
    <message>
        <source>&amp;Host...</source>
        <translation>Or&amp;ganizar...</translation>
    </message>
</context>
<context>
    <name>ZbTextBrowser</name>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copiar</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Selecionar &amp;tudo</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Imprimir...</translation>
    </message>
    <message>
        <source>Save to File...</source>
        <translation>Guardar num ficheiro...</translation>
    </message>
    <message>
        <source>Save Selection to File...</source>
        <translation>Guardar a seleção num ficheiro...</translation>
    </message>
    <message>
        <source>Change Font...</source>
        <translation>Mudar o tipo de letra...</translation>
    </message>
    <message>
        <source>Print Chat</source>
        <translation>Imprimir o chat</translation>
    </message>
    <message>
        <source>Text Only (*.txt)</source>
        <translation>Só texto (*.txt)</translation>
    </message>
    <message>
        <source>HTML version (*.htm *.html)</source>
        <translation>Versão HTML (*.htm *.html)</translation>
    </message>
    <message>
        <source>PDF version (*.pdf)</source>
        <translation>Versão PDF (*.pdf)</translation>
    </message>
    <message>
        <source>The chat could not be saved to %1.</source>
        <translation>Não foi possível guardar o chat em %1.</translation>
    </message>
    <message>
        <source>The chat could not be saved to %1: %2</source>
        <translation>Não foi possível guardar o chat em %1: %2</translation>
    </message>
    <message>
        <source>Text Options</source>
        <translation>Opções de texto</translation>
    </message>
</context>
<context>
    <name>ZbUpdater</name>
    <message>
        <source>The update package has not been verified and is not installed.</source>
        <translation>O pacote de atualização não foi verificado e não foi instalado.</translation>
    </message>
    <message>
        <source>Upgrade failed. Please try again.</source>
        <translation>A atualização falhou. Tente novamente.</translation>
    </message>
    <message>
        <source>A new version of %1 (%2) is available. This installation cannot be updated from here; the download page opens in your browser.</source>
        <translation>Está disponível uma nova versão do %1 (%2). Esta instalação não pode ser atualizada a partir daqui; a página de transferência abre no navegador.</translation>
    </message>
    <message>
        <source>A new version of %1 (%2) is announced without a usable size. It is not downloaded.</source>
        <translation>Foi anunciada uma nova versão do %1 (%2) sem um tamanho utilizável. Não é transferida.</translation>
    </message>
    <message>
        <source>New Update Available</source>
        <translation>Nova atualização disponível</translation>
    </message>
    <message>
        <source>Downloading %1 version %2</source>
        <translation>A transferir o %1 versão %2</translation>
    </message>
    <message>
        <source>You have the latest version of</source>
        <translation>Tem a versão mais recente do</translation>
    </message>
    <message>
        <source>Latest version</source>
        <translation>Versão mais recente</translation>
    </message>
    <message>
        <source>Your version</source>
        <translation>A sua versão</translation>
    </message>
    <message>
        <source>Could not check for a new version of %1.</source>
        <translation>Não foi possível procurar uma nova versão do %1.</translation>
    </message>
    <message>
        <source>Download failed</source>
        <translation>A transferência falhou</translation>
    </message>
    <message>
        <source>Please try again</source>
        <translation>Tente novamente</translation>
    </message>
    <message>
        <source>The update cannot be downloaded: no private folder for it.</source>
        <translation>Não é possível transferir a atualização: não há uma pasta privada para ela.</translation>
    </message>
    <message>
        <source>The update package does not hold the program.</source>
        <translation>O pacote de atualização não contém o programa.</translation>
    </message>
    <message>
        <source>The update was not installed.</source>
        <translation>A atualização não foi instalada.</translation>
    </message>
    <message>
        <source>Upgrade failed. A folder for %1 cannot be made.</source>
        <translation>A atualização falhou. Não é possível criar uma pasta para %1.</translation>
    </message>
    <message>
        <source>Upgrade failed. %1 cannot be replaced.</source>
        <translation>A atualização falhou. Não é possível substituir %1.</translation>
    </message>
    <message>
        <source>Upgrade failed. The client is still running.</source>
        <translation>A atualização falhou. O cliente ainda está em execução.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package does not lie in a private folder.</source>
        <translation>A atualização falhou. O pacote de atualização não está numa pasta privada.</translation>
    </message>
    <message>
        <source>Upgrade failed. An earlier installation has not ended.</source>
        <translation>A atualização falhou. Uma instalação anterior não terminou.</translation>
    </message>
    <message>
        <source>Upgrade failed. %1</source>
        <translation>A atualização falhou. %1</translation>
    </message>
    <message>
        <source>Upgrade failed. The install folder cannot be updated from here.</source>
        <translation>A atualização falhou. A pasta de instalação não pode ser atualizada a partir daqui.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package does not hold the program.</source>
        <translation>A atualização falhou. O pacote de atualização não contém o programa.</translation>
    </message>
    <message>
        <source>Upgrade failed. In the install folder, a link or a file stands where a folder belongs: %1</source>
        <translation>A atualização falhou. Na pasta de instalação, existe uma ligação ou um ficheiro onde deveria estar uma pasta: %1</translation>
    </message>
    <message>
        <source>The update package cannot be unpacked.</source>
        <translation>Não é possível descompactar o pacote de atualização.</translation>
    </message>
    <message>
        <source>The update was installed, but the new version did not start.</source>
        <translation>A atualização foi instalada, mas a nova versão não iniciou.</translation>
    </message>
    <message>
        <source>The journal of an interrupted update cannot be read, and no update can be installed until it is removed: %1</source>
        <translation>Não é possível ler o diário de uma atualização interrompida, e nenhuma atualização pode ser instalada até este ser removido: %1</translation>
    </message>
    <message>
        <source>An update was interrupted, and its journal cannot be read: some of the program&apos;s files may be new and some old. The next update goes ahead and replaces them. The copies the update made are kept in %1; remove that folder once the program works.</source>
        <translation>Uma atualização foi interrompida e o respetivo diário não pode ser lido: alguns ficheiros do programa podem ser novos e outros antigos. A próxima atualização avança e substitui-os. As cópias feitas pela atualização são mantidas em %1; remova essa pasta quando o programa funcionar.</translation>
    </message>
    <message>
        <source>An update was interrupted before it changed any file; the installed version is as it was.</source>
        <translation>Uma atualização foi interrompida antes de alterar qualquer ficheiro; a versão instalada ficou como estava.</translation>
    </message>
    <message>
        <source>An interrupted update was completed.</source>
        <translation>Uma atualização interrompida foi concluída.</translation>
    </message>
    <message>
        <source>An interrupted update cannot be undone: %1 cannot be put back.</source>
        <translation>Não é possível anular uma atualização interrompida: não é possível repor %1.</translation>
    </message>
    <message>
        <source>The update was interrupted; the previous version was put back.</source>
        <translation>A atualização foi interrompida; a versão anterior foi reposta.</translation>
    </message>
    <message>
        <source>The update package is valid.</source>
        <translation>O pacote de atualização é válido.</translation>
    </message>
    <message>
        <source>The update package cannot be read.</source>
        <translation>Não é possível ler o pacote de atualização.</translation>
    </message>
    <message>
        <source>The update package does not have the announced size.</source>
        <translation>O pacote de atualização não tem o tamanho anunciado.</translation>
    </message>
    <message>
        <source>The update package is not signed.</source>
        <translation>O pacote de atualização não está assinado.</translation>
    </message>
    <message>
        <source>The trusted update key is unusable.</source>
        <translation>A chave de atualização fidedigna não pode ser utilizada.</translation>
    </message>
    <message>
        <source>The signature of the update package does not verify.</source>
        <translation>A assinatura do pacote de atualização não é válida.</translation>
    </message>
    <message>
        <source>The update package is larger than an update can be.</source>
        <translation>O pacote de atualização é maior do que uma atualização pode ser.</translation>
    </message>
    <message>
        <source>The update package holds version %1, which is not newer than this version (%2).</source>
        <translation>O pacote de atualização contém a versão %1, que não é mais recente do que esta versão (%2).</translation>
    </message>
    <message>
        <source>The update package is damaged.</source>
        <translation>O pacote de atualização está danificado.</translation>
    </message>
    <message>
        <source>The update package unpacks to more than it may.</source>
        <translation>O pacote de atualização descompacta mais do que é permitido.</translation>
    </message>
    <message>
        <source>The update package holds data after the end of its archive.</source>
        <translation>O pacote de atualização contém dados após o fim do arquivo.</translation>
    </message>
    <message>
        <source>The update package&apos;s archive has an unknown format.</source>
        <translation>O arquivo do pacote de atualização tem um formato desconhecido.</translation>
    </message>
    <message>
        <source>The update package holds a file that is too large.</source>
        <translation>O pacote de atualização contém um ficheiro demasiado grande.</translation>
    </message>
    <message>
        <source>The update package holds a hard link.</source>
        <translation>O pacote de atualização contém uma ligação física.</translation>
    </message>
    <message>
        <source>The update package holds a member that is not a file, a folder or a link.</source>
        <translation>O pacote de atualização contém um membro que não é um ficheiro, uma pasta nem uma ligação.</translation>
    </message>
    <message>
        <source>The update package holds too many files.</source>
        <translation>O pacote de atualização contém demasiados ficheiros.</translation>
    </message>
    <message>
        <source>The update package holds a file with a name outside its folder: %1</source>
        <translation>O pacote de atualização contém um ficheiro com um nome fora da respetiva pasta: %1</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest is too large.</source>
        <translation>O manifesto do pacote de atualização é demasiado grande.</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest is not usable.</source>
        <translation>O manifesto do pacote de atualização não pode ser utilizado.</translation>
    </message>
    <message>
        <source>The update package&apos;s manifest names a file it does not hold: %1</source>
        <translation>O manifesto do pacote de atualização indica um ficheiro que o pacote não contém: %1</translation>
    </message>
    <message>
        <source>The update package holds a name twice: %1</source>
        <translation>O pacote de atualização contém um nome duas vezes: %1</translation>
    </message>
    <message>
        <source>The update package holds a file under a link: %1</source>
        <translation>O pacote de atualização contém um ficheiro sob uma ligação: %1</translation>
    </message>
    <message>
        <source>The update package holds a link that leads outside its folder: %1</source>
        <translation>O pacote de atualização contém uma ligação que aponta para fora da respetiva pasta: %1</translation>
    </message>
    <message>
        <source>The update package has no manifest.</source>
        <translation>O pacote de atualização não tem manifesto.</translation>
    </message>
    <message>
        <source>An update is being installed. Please try again once it has ended.</source>
        <translation>Está a ser instalada uma atualização. Tente novamente quando terminar.</translation>
    </message>
    <message>
        <source>Upgrade failed. The update package was removed before it was installed. Please try again.</source>
        <translation>A atualização falhou. O pacote de atualização foi removido antes de ser instalado. Tente novamente.</translation>
    </message>
    <message>
        <source>An update was interrupted, and its journal does not name every change it made: some of the program&apos;s files may be new and some old. The next update goes ahead and replaces them. The copies the update made are kept in %1; remove that folder once the program works.</source>
        <translation>Uma atualização foi interrompida e o seu diário não indica todas as alterações que fez: alguns ficheiros do programa podem ser novos e outros antigos. A próxima atualização prossegue e substitui-os. As cópias feitas pela atualização estão guardadas em %1; remova essa pasta quando o programa funcionar.</translation>
    </message>
    <message>
        <source>Upgrade failed. There is no room left in %1: the disk, or your share of it, is full.</source>
        <translation>A atualização falhou. Não há espaço livre em %1: o disco, ou a parte dele que lhe cabe, está cheio.</translation>
    </message>
</context>
<context>
    <name>kn4</name>
    <message>
        <source>Click on a name in the &lt;b&gt;Participant List&lt;/b&gt; to access advanced options such as &lt;b&gt;Remote Support&lt;/b&gt;, &lt;b&gt;Co-Presenter&lt;/b&gt; and &lt;b&gt;Remote Control&lt;/b&gt;</source>
        <translation>Clique num nome na &lt;b&gt;Lista de participantes&lt;/b&gt; para aceder a opções avançadas como &lt;b&gt;Suporte remoto&lt;/b&gt;, &lt;b&gt;Coapresentador&lt;/b&gt; e &lt;b&gt;Controlo remoto&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Only limited features are available when running the client directly from the DMG file.</source>
        <translation>Só estão disponíveis funcionalidades limitadas quando o cliente é executado diretamente a partir do ficheiro DMG.</translation>
    </message>
    <message>
        <source>Cycle through &lt;b&gt;My Sessions&lt;/b&gt;, &lt;b&gt;How-to Videos&lt;/b&gt; and &lt;b&gt;My Recordings&lt;/b&gt;</source>
        <translation>Alterne entre &lt;b&gt;As minhas sessões&lt;/b&gt;, &lt;b&gt;Vídeos de instruções&lt;/b&gt; e &lt;b&gt;As minhas gravações&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Click on this button to cycle through &lt;b&gt;My Sessions&lt;/b&gt;, &lt;b&gt;How-to Videos&lt;/b&gt; and &lt;b&gt;My Recordings&lt;/b&gt;</source>
        <translation>Clique neste botão para alternar entre &lt;b&gt;As minhas sessões&lt;/b&gt;, &lt;b&gt;Vídeos de instruções&lt;/b&gt; e &lt;b&gt;As minhas gravações&lt;/b&gt;</translation>
    </message>
    <message>
        <source>Click on a Session to access advanced options</source>
        <translation>Clique numa sessão para aceder a opções avançadas</translation>
    </message>
    <message>
        <source>Click on a How-to Video to access advanced options</source>
        <translation>Clique num vídeo de instruções para aceder a opções avançadas</translation>
    </message>
    <message>
        <source>Click on a Recording to access advanced options</source>
        <translation>Clique numa gravação para aceder a opções avançadas</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>Anotar</translation>
    </message>
    <message>
        <source>Recordings</source>
        <translation>Gravações</translation>
    </message>
    <message>
        <source>My Number: %1</source>
        <translation>O meu número: %1</translation>
    </message>
    <message>
        <source>You are already logged in at:</source>
        <translation>Já tem sessão iniciada em:</translation>
    </message>
    <message>
        <source>Log in from this location instead?</source>
        <translation>Iniciar sessão neste local em vez disso?</translation>
    </message>
    <message>
        <source>No queue membership</source>
        <translation>Sem filas atribuídas</translation>
    </message>
    <message>
        <source>%1 Update</source>
        <translation>Atualização do %1</translation>
    </message>
    <message>
        <source>Currently on hold: %1</source>
        <translation>Atualmente em espera: %1</translation>
    </message>
    <message>
        <source>Voice Mail Menu</source>
        <translation>Menu do correio de voz</translation>
    </message>
    <message>
        <source>KN %1</source>
        <translation>KN %1</translation>
    </message>
    <message>
        <source>Do you want to hang up the current call to dial another call?</source>
        <translation>Pretende desligar a chamada atual para fazer outra chamada?</translation>
    </message>
    <message>
        <source>Add &amp;New Session</source>
        <translation>Adicionar &amp;nova sessão</translation>
    </message>
    <message>
        <source>H&amp;ost a Session</source>
        <translation>&amp;Organizar uma sessão</translation>
    </message>
    <message>
        <source>&amp;Join a Session</source>
        <translation>&amp;Juntar-se a uma sessão</translation>
    </message>
    <message>
        <source>Account Settings</source>
        <translation>Definições da conta</translation>
    </message>
    <message>
        <source>Network Settings</source>
        <translation>Definições de rede</translation>
    </message>
    <message>
        <source>Audio Tuning &amp;Wizard</source>
        <translation>Afinar o áudio (&amp;W)</translation>
    </message>
    <message>
        <source>&amp;Invite Others</source>
        <translation>Conv&amp;idar outras pessoas</translation>
    </message>
    <message>
        <source>&amp;Lock Session</source>
        <translation>B&amp;loquear a sessão</translation>
    </message>
    <message>
        <source>Un&amp;lock Session</source>
        <translation>Desb&amp;loquear a sessão</translation>
    </message>
    <message>
        <source>Updating...</source>
        <translation>A atualizar...</translation>
    </message>
    <message>
        <source>Raise &amp;Hand</source>
        <translation>Levantar a mão (&amp;H)</translation>
    </message>
    <message>
        <source>Lower &amp;Hand</source>
        <translation>Baixar a mão (&amp;H)</translation>
    </message>
    <message>
        <source>Mute My &amp;Mic</source>
        <translation>Silenciar o &amp;microfone</translation>
    </message>
    <message>
        <source>Unmute My &amp;Mic</source>
        <translation>Ativar o &amp;microfone</translation>
    </message>
    <message>
        <source>Mute E&amp;veryone</source>
        <translation>Desativar o som de &amp;todos</translation>
    </message>
    <message>
        <source>&amp;Unmute Everyone</source>
        <translation>&amp;Ativar o som de todos</translation>
    </message>
    <message>
        <source>&amp;Disconnect</source>
        <translation>&amp;Desligar</translation>
    </message>
    <message>
        <source>&amp;Disconnect Myself</source>
        <translation>&amp;Desligar-me</translation>
    </message>
    <message>
        <source>Disconnect &amp;Everyone</source>
        <translation>Desligar todos (&amp;E)</translation>
    </message>
    <message>
        <source>E&amp;xit Application</source>
        <translation>&amp;Sair da aplicação</translation>
    </message>
    <message>
        <source>View P&amp;resentation</source>
        <translation>Ve&amp;r a apresentação</translation>
    </message>
    <message>
        <source>Hide P&amp;resentation</source>
        <translation>Ocultar a ap&amp;resentação</translation>
    </message>
    <message>
        <source>&amp;Start Presenting</source>
        <translation>Iniciar a apre&amp;sentação</translation>
    </message>
    <message>
        <source>&amp;Stop Presenting</source>
        <translation>Parar a apre&amp;sentação</translation>
    </message>
    <message>
        <source>Pause &amp;Presentation</source>
        <translation>&amp;Pausar a apresentação</translation>
    </message>
    <message>
        <source>Resume &amp;Presentation</source>
        <translation>Retomar a a&amp;presentação</translation>
    </message>
    <message>
        <source>Presenter &amp;Module Loaded</source>
        <translation>&amp;Módulo de apresentador carregado</translation>
    </message>
    <message>
        <source>Load Presenter &amp;Module</source>
        <translation>Carregar o &amp;módulo de apresentador</translation>
    </message>
    <message>
        <source>Presenter &amp;Module Unavailable</source>
        <translation>&amp;Módulo de apresentador indisponível</translation>
    </message>
    <message>
        <source>Disable &amp;VoIP</source>
        <translation>Desativar o &amp;VoIP</translation>
    </message>
    <message>
        <source>Annotate Menu</source>
        <translation>Menu de anotação</translation>
    </message>
    <message>
        <source>Desktop Annotations</source>
        <translation>Anotações no ambiente de trabalho</translation>
    </message>
    <message>
        <source>InComing Call</source>
        <translation>Chamada recebida</translation>
    </message>
    <message>
        <source>from</source>
        <translation>de</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identificação do chamador</translation>
    </message>
    <message>
        <source>to</source>
        <translation>para</translation>
    </message>
    <message>
        <source>Busy</source>
        <translation>Ocupado</translation>
    </message>
    <message>
        <source>&amp;SIP (Experimental)</source>
        <translation>&amp;SIP (experimental)</translation>
    </message>
    <message>
        <source>The session server asks for your log file. Send it to support?</source>
        <translation>O servidor da sessão pede o seu ficheiro de registo. Enviá-lo ao suporte?</translation>
    </message>
    <message>
        <source>The session server asks for a screenshot of your screen. Send it to support?</source>
        <translation>O servidor da sessão pede uma captura do seu ecrã. Enviá-la ao suporte?</translation>
    </message>
    <message>
        <source>My private chat is disabled during the presentation.</source>
        <translation>O meu chat privado está desativado durante a apresentação.</translation>
    </message>
    <message>
        <source>You were disconnected by a moderator</source>
        <translation>Foi desligado por um moderador</translation>
    </message>
    <message>
        <source>The session was ended by a moderator</source>
        <translation>A sessão foi terminada por um moderador</translation>
    </message>
    <message>
        <source>Your remote support request was declined.</source>
        <translation>O seu pedido de suporte remoto foi recusado.</translation>
    </message>
    <message>
        <source>Allow %1 to take remote control of your system?</source>
        <translation>Permitir que %1 assuma o controlo remoto do seu sistema?</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Ligado</translation>
    </message>
    <message>
        <source>A Data Session has been added to your Phone Call</source>
        <translation>Foi adicionada uma sessão de dados à sua chamada telefónica</translation>
    </message>
    <message>
        <source>You are now Connected to your Data Session</source>
        <translation>Está agora ligado à sua sessão de dados</translation>
    </message>
    <message>
        <source>Disconnecting</source>
        <translation>A desligar</translation>
    </message>
    <message>
        <source>A Data Session has been removed from your Phone Call</source>
        <translation>Foi removida uma sessão de dados da sua chamada telefónica</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desligado</translation>
    </message>
    <message>
        <source>Your Call is Disconnected</source>
        <translation>A sua chamada foi desligada</translation>
    </message>
    <message>
        <source>A Phone Call has been added to your Data Session</source>
        <translation>Foi adicionada uma chamada telefónica à sua sessão de dados</translation>
    </message>
    <message>
        <source>You are now Connected to your Phone Call</source>
        <translation>Está agora ligado à sua chamada telefónica</translation>
    </message>
    <message>
        <source>A Phone Call has been removed from your Data Session</source>
        <translation>Foi removida uma chamada telefónica da sua sessão de dados</translation>
    </message>
    <message>
        <source>Call From: %1</source>
        <translation>Chamada de: %1</translation>
    </message>
    <message>
        <source>Session: %1</source>
        <translation>Sessão: %1</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ativar o som</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Desativar o som</translation>
    </message>
    <message>
        <source>Recording In Progress</source>
        <translation>Gravação em curso</translation>
    </message>
    <message>
        <source>Recording Stopped</source>
        <translation>Gravação parada</translation>
    </message>
    <message>
        <source>Running as Administrator</source>
        <translation>Em execução como administrador</translation>
    </message>
    <message>
        <source>Run as Administrator</source>
        <translation>Executar como administrador</translation>
    </message>
    <message>
        <source>A link asks to change the program&apos;s settings with &quot;%1&quot;. Allow this?</source>
        <translation>Uma ligação pede para alterar as definições do programa com &quot;%1&quot;. Permitir?</translation>
    </message>
    <message>
        <source>A required update must be installed before you can continue.</source>
        <translation>Tem de ser instalada uma atualização obrigatória antes de continuar.</translation>
    </message>
    <message>
        <source>The phone call could not be placed: no VoIP server is configured.</source>
        <translation>Não foi possível fazer a chamada telefónica: não está configurado nenhum servidor VoIP.</translation>
    </message>
    <message>
        <source>Enter Slave Mode?  This will allow guests to take control of of your system at any time.</source>
        <translation>Entrar no modo escravo? Isto permite que os convidados assumam o controlo do seu sistema a qualquer momento.</translation>
    </message>
    <message>
        <source>End session and disconnect everyone from session?</source>
        <translation>Terminar a sessão e desligar todos os participantes?</translation>
    </message>
    <message>
        <source>Hand Raised</source>
        <translation>Mão levantada</translation>
    </message>
    <message>
        <source>Hand Lowered</source>
        <translation>Mão baixada</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
    </message>
    <message>
        <source>Provide remote support to %1</source>
        <translation>Prestar suporte remoto a %1</translation>
    </message>
    <message>
        <source>Allow %1 Whiteboard Sharing</source>
        <translation>Permitir a partilha do quadro a %1</translation>
    </message>
    <message>
        <source>How your shared session looks on other computers</source>
        <translation>Como a sua sessão partilhada aparece nos outros computadores</translation>
    </message>
    <message>
        <source>Auto View Snapshots</source>
        <translation>Ver instantâneos automaticamente</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Fechar</translation>
    </message>
    <message>
        <source>Playback Started</source>
        <translation>Reprodução iniciada</translation>
    </message>
    <message>
        <source>Playback Stopped</source>
        <translation>Reprodução parada</translation>
    </message>
    <message>
        <source>You are not presenting</source>
        <translation>Não está a apresentar</translation>
    </message>
    <message>
        <source>Presentation Menu</source>
        <translation>Menu de apresentação</translation>
    </message>
    <message>
        <source>Request presentation?</source>
        <translation>Pedir a apresentação?</translation>
    </message>
    <message>
        <source>Take presentation rights?</source>
        <translation>Assumir os direitos de apresentação?</translation>
    </message>
    <message>
        <source>Are you sure you want to lock this session?  Anyone that gets disconnected will not be able to re-enter once the session is locked.</source>
        <translation>Tem a certeza de que pretende bloquear esta sessão? Quem for desligado não poderá voltar a entrar enquanto a sessão estiver bloqueada.</translation>
    </message>
    <message>
        <source>Mute Menu</source>
        <translation>Menu de som</translation>
    </message>
    <message>
        <source>Disconnect Menu</source>
        <translation>Menu de desligar</translation>
    </message>
    <message>
        <source>Start Recording</source>
        <translation>Iniciar a gravação</translation>
    </message>
    <message>
        <source>Stop Recording</source>
        <translation>Parar a gravação</translation>
    </message>
    <message>
        <source>Open Recording Dialog...</source>
        <translation>Abrir a janela de gravação...</translation>
    </message>
    <message>
        <source>Manage My Recordings Online...</source>
        <translation>Gerir as minhas gravações online...</translation>
    </message>
    <message>
        <source>Encrypted Chat and Presentation</source>
        <translation>Chat e apresentação encriptados</translation>
    </message>
    <message>
        <source>Allow %1 to provide you with remote support?</source>
        <translation>Permitir que %1 lhe preste suporte remoto?</translation>
    </message>
    <message>
        <source>Show desktop to everyone in session?</source>
        <translation>Mostrar o ambiente de trabalho a todos na sessão?</translation>
    </message>
    <message>
        <source>Playback In Progress</source>
        <translation>Reprodução em curso</translation>
    </message>
    <message>
        <source>Presenter</source>
        <translation>Apresentador</translation>
    </message>
    <message>
        <source>Not Presenter</source>
        <translation>Não é apresentador</translation>
    </message>
    <message>
        <source>You are now doing remote control</source>
        <translation>Está agora a controlar remotamente</translation>
    </message>
    <message>
        <source>Remote control was terminated</source>
        <translation>O controlo remoto foi terminado</translation>
    </message>
    <message>
        <source>Grant remote control to &apos;%1&apos;?</source>
        <translation>Conceder o controlo remoto a &quot;%1&quot;?</translation>
    </message>
    <message>
        <source>Make %1 the presenter</source>
        <translation>Tornar %1 o apresentador</translation>
    </message>
    <message>
        <source>KN%1 on %2</source>
        <translation>KN%1 em %2</translation>
    </message>
    <message>
        <source> (idle)</source>
        <translation> (inativo)</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <comment>current time ; call info</comment>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>%1  %2</source>
        <comment>call duration ; call info</comment>
        <translation>%1  %2</translation>
    </message>
    <message>
        <source>Press to Dial</source>
        <translation>Prima para marcar</translation>
    </message>
    <message>
        <source>Network cable unplugged</source>
        <translation>Cabo de rede desligado</translation>
    </message>
    <message>
        <source>No voicemails</source>
        <translation>Sem mensagens de voz</translation>
    </message>
    <message>
        <source>Please enter your account email and password and click &quot;Validate Account&quot; to get started.</source>
        <translation>Introduza o e-mail e a palavra-passe da sua conta e clique em &quot;Validar a conta&quot; para começar.</translation>
    </message>
    <message>
        <source>Presenter Module Installed Successfully</source>
        <translation>O módulo de apresentador foi instalado com êxito</translation>
    </message>
    <message>
        <source>Congratulations!  You will be able to present during a session.</source>
        <translation>Parabéns! Já pode apresentar durante uma sessão.</translation>
    </message>
    <message>
        <source>Presenter Error</source>
        <translation>Erro do apresentador</translation>
    </message>
    <message>
        <source>Could not install the Presenter Module.  This module requires Administrator Rights.  Please contact Support if you experience any issues.</source>
        <translation>Não foi possível instalar o módulo de apresentador. Este módulo requer direitos de administrador. Contacte o suporte se tiver algum problema.</translation>
    </message>
    <message>
        <source>Voice features disabled because UDP Traffic appears to be blocked.</source>
        <translation>As funcionalidades de voz foram desativadas porque o tráfego UDP parece estar bloqueado.</translation>
    </message>
    <message>
        <source>You are experiencing a problem with your audio subsystem and may require that you restart your computer.</source>
        <translation>Há um problema no subsistema de áudio e poderá ser necessário reiniciar o computador.</translation>
    </message>
    <message>
        <source>Unknown CODEC detected.  Please update your client to the latest version to avoid problems viewing the remote image.</source>
        <translation>Foi detetado um CODEC desconhecido. Atualize o cliente para a versão mais recente para evitar problemas ao ver a imagem remota.</translation>
    </message>
    <message>
        <source>Corrupt tile detected.  Please update your client to the latest version to avoid problems viewing the remote image.</source>
        <translation>Foi detetado um mosaico danificado. Atualize o cliente para a versão mais recente para evitar problemas ao ver a imagem remota.</translation>
    </message>
    <message>
        <source>Your Presenter Module Driver requires a REBOOT before you can share your desktop or applications.</source>
        <translation>O controlador do módulo de apresentador requer um REINÍCIO antes de poder partilhar o ambiente de trabalho ou aplicações.</translation>
    </message>
    <message>
        <source>Disconnect from Call and Close Application?</source>
        <translation>Desligar a chamada e fechar a aplicação?</translation>
    </message>
    <message>
        <source>Sound Device Lost</source>
        <translation>Dispositivo de som perdido</translation>
    </message>
    <message>
        <source>The sound device stopped working. Your call goes on, and its sound comes back as soon as the device works again.</source>
        <translation>O dispositivo de som deixou de funcionar. A sua chamada continua, e o som volta assim que o dispositivo voltar a funcionar.</translation>
    </message>
    <message>
        <source>Sound Device Restored</source>
        <translation>Dispositivo de som restabelecido</translation>
    </message>
    <message>
        <source>The sound device works again.</source>
        <translation>O dispositivo de som voltou a funcionar.</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Correio de voz</translation>
    </message>
    <message>
        <source>Shift+F1 was pressed in another program. Leave the session?</source>
        <translation>Foi premido Shift+F1 noutro programa. Sair da sessão?</translation>
    </message>
    <message>
        <source>Remote control is not available: the presenter&apos;s Wayland desktop does not let another computer control it.</source>
        <translation>O controlo remoto não está disponível: a área de trabalho Wayland do apresentador não permite que outro computador a controle.</translation>
    </message>
    <message>
        <source>Remote control is not available on this Wayland desktop, so %1 was not given control.</source>
        <translation>O controlo remoto não está disponível nesta área de trabalho Wayland, por isso %1 não recebeu o controlo.</translation>
    </message>
    <message>
        <source>the participant</source>
        <translation>o participante</translation>
    </message>
    <message>
        <source>Presentation Settin&amp;gs</source>
        <translation>Opções da apresentação (&amp;G)</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n new voicemail(s))</source>
        <comment>a voice queue&apos;s name and its new messages</comment>
        <translation>
            <numerusform>%1 (%n nova mensagem de voz)</numerusform>
            <numerusform>%1 (%n novas mensagens de voz)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>My Voice Mail (%n new voicemail(s))</source>
        <translation>
            <numerusform>O meu correio de voz (%n nova mensagem)</numerusform>
            <numerusform>O meu correio de voz (%n novas mensagens)</numerusform>
        </translation>
    </message>
    <message>
        <source>&amp;Revert</source>
        <translation>&amp;Reverter</translation>
    </message>
    <message>
        <source>&amp;Manage Account Profiles</source>
        <translation>&amp;Gerir perfis de conta</translation>
    </message>
    <message numerus="yes">
        <source>Listen to %1 new and %n old voicemail(s)</source>
        <translation>
            <numerusform>Ouvir mensagens de voz (novas: %1, antigas: %n)</numerusform>
            <numerusform>Ouvir mensagens de voz (novas: %1, antigas: %n)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Listen to %n new voicemail(s)</source>
        <translation>
            <numerusform>Ouvir %n nova mensagem de voz</numerusform>
            <numerusform>Ouvir %n novas mensagens de voz</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Listen to %n old voicemail(s)</source>
        <translation>
            <numerusform>Ouvir %n mensagem de voz antiga</numerusform>
            <numerusform>Ouvir %n mensagens de voz antigas</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 new and %n old voicemail(s)</source>
        <translation>
            <numerusform>Mensagens de voz – novas: %1, antigas: %n</numerusform>
            <numerusform>Mensagens de voz – novas: %1, antigas: %n</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n new voicemail(s)</source>
        <translation>
            <numerusform>%n nova mensagem de voz</numerusform>
            <numerusform>%n novas mensagens de voz</numerusform>
        </translation>
    </message>
    <message>
        <source>Remote control was taken back: the presenter&apos;s desktop did not allow another computer to control it.</source>
        <translation>O controlo remoto foi retirado: a área de trabalho do apresentador não permitiu que outro computador a controlasse.</translation>
    </message>
    <message>
        <source>The desktop did not allow remote control, so control was taken back from %1.</source>
        <translation>A área de trabalho não permitiu o controlo remoto, por isso o controlo foi retirado a %1.</translation>
    </message>
</context>
<context>
    <name>kn4Class</name>
    <message>
        <source>KN4</source>
        <translation>KN4</translation>
    </message>
    <message>
        <source>&amp;Preferences</source>
        <translation>&amp;Preferências</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Sair</translation>
    </message>
    <message>
        <source>Show &amp;Logs</source>
        <translation>Mostrar &amp;registos</translation>
    </message>
    <message>
        <source>&amp;Call</source>
        <translation>&amp;Ligar</translation>
    </message>
    <message>
        <source>Show Participant List</source>
        <translation>Mostrar a lista de participantes</translation>
    </message>
    <message>
        <source>Show Hand Raise List</source>
        <translation>Mostrar a lista de mãos levantadas</translation>
    </message>
    <message>
        <source>&amp;Text Chat</source>
        <translation>&amp;Chat de texto</translation>
    </message>
    <message>
        <source>&amp;Share</source>
        <translation>&amp;Partilhar</translation>
    </message>
    <message>
        <source>Check for &amp;New Version</source>
        <translation>Procurar uma &amp;nova versão</translation>
    </message>
    <message>
        <source>Remote &amp;Control</source>
        <translation>&amp;Controlo remoto</translation>
    </message>
    <message>
        <source>Voicemail</source>
        <translation>Correio de voz</translation>
    </message>
    <message>
        <source>Click to Lock Session</source>
        <translation>Clique para bloquear a sessão</translation>
    </message>
    <message>
        <source>Show Remote View</source>
        <translation>Mostrar a vista remota</translation>
    </message>
    <message>
        <source>Click to Raise Your Hand</source>
        <translation>Clique para levantar a mão</translation>
    </message>
    <message>
        <source>End Session</source>
        <translation>Terminar a sessão</translation>
    </message>
    <message>
        <source>Pause Sharing</source>
        <translation>Pausar a partilha</translation>
    </message>
    <message>
        <source>Dock Left</source>
        <translation>Ancorar à esquerda</translation>
    </message>
    <message>
        <source>Dock Right</source>
        <translation>Ancorar à direita</translation>
    </message>
    <message>
        <source>Floating Window</source>
        <translation>Janela flutuante</translation>
    </message>
    <message>
        <source>Floating Window On Top</source>
        <translation>Janela flutuante sempre visível</translation>
    </message>
    <message>
        <source>Test Q</source>
        <translation>Fila de teste</translation>
    </message>
    <message>
        <source>No Queue Memberships</source>
        <translation>Sem filas atribuídas</translation>
    </message>
    <message>
        <source>Invite</source>
        <translation>Convidar</translation>
    </message>
    <message>
        <source>Annotate</source>
        <translation>Anotar</translation>
    </message>
    <message>
        <source>System &amp;Information</source>
        <translation>&amp;Informações do sistema</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>&amp;Suporte</translation>
    </message>
    <message>
        <source>Speaker Phone</source>
        <translation>Telefone em alta voz</translation>
    </message>
    <message>
        <source>Load Presenter &amp;Module</source>
        <translation>Carregar o &amp;módulo de apresentador</translation>
    </message>
    <message>
        <source>&amp;SIP (Experimental)</source>
        <translation>&amp;SIP (experimental)</translation>
    </message>
    <message>
        <source>Enable &amp;VoIP</source>
        <translation>Ativar o &amp;VoIP</translation>
    </message>
    <message>
        <source>Audio Tuning Wizard</source>
        <translation>Assistente de afinação de áudio</translation>
    </message>
    <message>
        <source>Call Info</source>
        <translation>Informações da chamada</translation>
    </message>
    <message>
        <source>What&apos;s New...</source>
        <translation>Novidades...</translation>
    </message>
    <message>
        <source>Upload Logs to Support Team</source>
        <translation>Enviar os registos à equipa de suporte</translation>
    </message>
    <message>
        <source>Upload Screen Shot to Support Team</source>
        <translation>Enviar uma captura de ecrã à equipa de suporte</translation>
    </message>
    <message>
        <source>What Am I Sending</source>
        <translation>O que estou a enviar</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Ficheiros</translation>
    </message>
    <message>
        <source>Create Shortcut</source>
        <translation>Criar atalho</translation>
    </message>
    <message>
        <source>Run as Administrator</source>
        <translation>Executar como administrador</translation>
    </message>
    <message>
        <source>język polski</source>
        <translation>język polski</translation>
    </message>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
    <message>
        <source>New Translation</source>
        <translation>Nova tradução</translation>
    </message>
    <message>
        <source>Português</source>
        <translation>Português</translation>
    </message>
    <message>
        <source>Manage Account Profiles</source>
        <translation>Gerir perfis de conta</translation>
    </message>
    <message>
        <source>Dial Number</source>
        <translation>Marcar número</translation>
    </message>
    <message>
        <source>KnPhone</source>
        <translation>KnPhone</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>Número</translation>
    </message>
    <message>
        <source>Enter Access Code or Voice Number Here</source>
        <translation>Introduza aqui o código de acesso ou o número de voz</translation>
    </message>
    <message>
        <source>HangUp</source>
        <translation>Desligar</translation>
    </message>
    <message>
        <source>Dial</source>
        <translation>Marcar</translation>
    </message>
    <message>
        <source>Answer</source>
        <translation>Atender</translation>
    </message>
    <message>
        <source>Unmute</source>
        <translation>Ativar o som</translation>
    </message>
    <message>
        <source>My Recordings</source>
        <translation>As minhas gravações</translation>
    </message>
    <message>
        <source>How-to Videos</source>
        <translation>Vídeos de instruções</translation>
    </message>
    <message>
        <source>My Sessions</source>
        <translation>As minhas sessões</translation>
    </message>
    <message>
        <source>Participant List</source>
        <translation>Lista de participantes</translation>
    </message>
    <message>
        <source>Click on a name to provide remote control, co-presenter or remote support functionality.</source>
        <translation>Clique num nome para disponibilizar o controlo remoto, a coapresentação ou o suporte remoto.</translation>
    </message>
    <message>
        <source>Hand Raise</source>
        <translation>Mãos levantadas</translation>
    </message>
    <message>
        <source>Auto Accept</source>
        <translation>Aceitar automaticamente</translation>
    </message>
    <message>
        <source>Chat</source>
        <translation>Chat</translation>
    </message>
    <message>
        <source>Select the person you want to chat to</source>
        <translation>Selecione a pessoa com quem pretende conversar</translation>
    </message>
    <message>
        <source>Enter Chat Here:</source>
        <translation>Escreva aqui a mensagem:</translation>
    </message>
    <message>
        <source>Click here to always view most recent chat</source>
        <translation>Clique aqui para ver sempre o chat mais recente</translation>
    </message>
    <message>
        <source>Click here to send your text chat</source>
        <translation>Clique aqui para enviar a sua mensagem</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Ficheiro</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>Op&amp;ções</translation>
    </message>
    <message>
        <source>&amp;Queues</source>
        <translation>Fi&amp;las</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aj&amp;uda</translation>
    </message>
    <message>
        <source>Toolbar Menu</source>
        <translation>Menu da barra de ferramentas</translation>
    </message>
    <message>
        <source>Speaker Volume</source>
        <translation>Volume do altifalante</translation>
    </message>
    <message>
        <source>Microphone Volume</source>
        <translation>Volume do microfone</translation>
    </message>
    <message>
        <source>V&amp;alidate Account</source>
        <translation>Va&amp;lidar a conta</translation>
    </message>
    <message>
        <source>Viewer S&amp;caling</source>
        <translation>&amp;Escala do visualizador</translation>
    </message>
    <message>
        <source>Select &amp;Language</source>
        <translation>Selecionar o &amp;idioma</translation>
    </message>
    <message>
        <source>Select Account &amp;Profile</source>
        <translation>Selecionar o &amp;perfil de conta</translation>
    </message>
</context>
<context>
    <name>knphone</name>
    <message>
        <source>No VoIP server address is configured.</source>
        <translation>Não está configurado nenhum endereço de servidor VoIP.</translation>
    </message>
    <message>
        <source>VoIP: In Coming Call</source>
        <translation>VoIP: chamada recebida</translation>
    </message>
    <message>
        <source>from</source>
        <translation>de</translation>
    </message>
    <message>
        <source>caller-id</source>
        <translation>identificação do chamador</translation>
    </message>
    <message>
        <source>to</source>
        <translation>para</translation>
    </message>
</context>
<context>
    <name>updater</name>
    <message>
        <source>%1% Downloaded</source>
        <translation>%1% transferido</translation>
    </message>
    <message>
        <source>&amp;Cancel Download</source>
        <translation>&amp;Cancelar a transferência</translation>
    </message>
    <message>
        <source>&amp;Start Install</source>
        <translation>&amp;Iniciar a instalação</translation>
    </message>
    <message>
        <source>&amp;Start Download</source>
        <translation>&amp;Iniciar a transferência</translation>
    </message>
    <message>
        <source>A required update must be installed before you can continue.</source>
        <translation>Tem de ser instalada uma atualização obrigatória antes de continuar.</translation>
    </message>
    <message>
        <source>A new version of the client software is available for download.</source>
        <translation>Está disponível para transferência uma nova versão do software cliente.</translation>
    </message>
    <message>
        <source>Update did not complete.  Please try again</source>
        <translation>A atualização não foi concluída. Tente novamente</translation>
    </message>
</context>
</TS>
